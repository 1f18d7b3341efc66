// A polled node read that every view showing it shares: one query key, one
// timer however many views are mounted, a read at once when a view mounts or
// its connection changes, then one each interval while any view is mounted.
// The library's own interval runs one timer per view, so two bars would
// read twice as often; the views here only observe the cache.
import { skipToken, useQuery, type QueryClient, type QueryFunction, type QueryKey, type SkipToken, type UseQueryResult } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';

import { useNodeQueryClient } from './nodeQueries';

interface SharedTimer {
  views: number;
  timer: ReturnType<typeof setInterval>;
}

const timers = new WeakMap<QueryClient, Map<string, SharedTimer>>();

/** A read already out is joined rather than started again. */
export const readAgain = (client: QueryClient, queryKey: QueryKey) =>
  void client.refetchQueries({ queryKey, exact: true }, { cancelRefetch: false });

/** The key's interval is that of the view that started its timer. */
function joinPoll(client: QueryClient, queryKey: QueryKey, intervalMs: number): () => void {
  const hash = JSON.stringify(queryKey);
  let byKey = timers.get(client);
  if (!byKey) timers.set(client, (byKey = new Map()));
  let shared = byKey.get(hash);
  if (!shared) {
    shared = { views: 0, timer: setInterval(() => readAgain(client, queryKey), intervalMs) };
    byKey.set(hash, shared);
  }
  shared.views += 1;
  readAgain(client, queryKey);
  const joined = shared;
  const keys = byKey;
  return () => {
    joined.views -= 1;
    if (joined.views > 0) return;
    clearInterval(joined.timer);
    keys.delete(hash);
  };
}

export interface NodePoll<T> {
  queryKey: QueryKey;
  /** `skipToken` or undefined while there is nothing to read from (no connection): the view shows what it has. */
  queryFn?: QueryFunction<T> | SkipToken;
  intervalMs: number;
}

/** Keep `queryFn` stable (a memo of the connection): a new one reads again at once. */
export function useNodePoll<T>({ queryKey, queryFn, intervalMs }: NodePoll<T>): UseQueryResult<T> {
  const client = useNodeQueryClient();
  const query = useQuery<T>({ queryKey, queryFn: queryFn ?? skipToken, staleTime: Infinity, refetchOnMount: false }, client);
  const hash = JSON.stringify(queryKey);
  const reads = queryFn !== undefined && queryFn !== skipToken;
  useEffect(() => (reads ? joinPoll(client, JSON.parse(hash) as QueryKey, intervalMs) : undefined), [client, hash, intervalMs, reads, queryFn]);
  return query;
}

/** Whether the key's latest read failed (the last answer, if any, stays in the cache). */
export const failedLast = (query: Pick<UseQueryResult<unknown>, 'errorUpdatedAt' | 'dataUpdatedAt'>): boolean =>
  query.errorUpdatedAt > query.dataUpdatedAt;

/**
 * The failure of the key's latest read, kept while a read after it is out
 * (the library forgets it when a read starts with no answer to show); null
 * once a read succeeds.
 */
export function useLastFailure(query: Pick<UseQueryResult<unknown>, 'error' | 'errorUpdatedAt' | 'dataUpdatedAt'>): unknown {
  const last = useRef<unknown>(null);
  if (query.error) last.current = query.error;
  return query.error ?? (failedLast(query) ? last.current : null);
}

/**
 * Reads the key again whenever `connection` (a node client, a connected
 * flag) changes while `reads`; a read already out, the mount's own, is joined.
 */
export function useReadAgainOn(queryKey: QueryKey, reads: boolean, connection: unknown): void {
  const client = useNodeQueryClient();
  const hash = JSON.stringify(queryKey);
  useEffect(() => {
    if (reads) readAgain(client, JSON.parse(hash) as QueryKey);
  }, [client, hash, reads, connection]);
}
