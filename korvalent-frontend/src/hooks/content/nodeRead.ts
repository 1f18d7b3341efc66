// The common frame of the reading hooks: the readiness a client waits for,
// one cached read per key, and the loading state the views show. Only a
// read the user waits for shows loading; background refreshes and polls
// replace the answer in place.
import { useQuery, type QueryClient, type QueryKey } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';

import type { ContentReadOptions } from '../../content/options';
import { useNodeQueryClient } from '../../reads/nodeQueries';
import type { KorvalentRpc } from '../../rpc/rpc';
import { useRpc } from '../../providers/RpcProvider';
import { useLastFailure } from '../../reads/useNodePoll';

export const REFRESH_AFTER_CACHE_MS = 100;

/** The node client, whether the reads of `options` may go to it, and the cache they go through. */
export function useReadClient(options: Readonly<Pick<ContentReadOptions, 'requireAuthReady'>>): { rpc: KorvalentRpc | null; ready: boolean; client: QueryClient } {
  const { rpc, connected, authReady } = useRpc();
  const client = useNodeQueryClient();
  return { rpc, ready: Boolean(rpc && connected && (authReady || !options.requireAuthReady)), client };
}

/**
 * What a mount does with an answer already in the cache: `refresh` shows a
 * fresh one and reads again in the background a moment later (a stale one
 * is read again in the foreground); `keep` shows a fresh one and reads
 * nothing; `read` always reads in the foreground.
 */
export type CachedOnMount = 'refresh' | 'keep' | 'read';

/** What a reading hook reads, when, and how long its answer stays fresh. */
export interface NodeReadPlan<T> {
  queryKey: QueryKey;
  /** Undefined: nothing to read (no id, no client). */
  read: (() => Promise<T>) | undefined;
  ready: boolean;
  /** How long an answer counts as fresh; a function of the answer where some are never kept. */
  freshMs: number | ((answer: T) => number);
  onMount: CachedOnMount;
  /**
   * An answer kept outside the cache (the persistent store): shown at once
   * when the cache has no fresh one, taken into the cache, and refreshed a
   * moment later.
   */
  seed?: () => T | undefined;
  /** The refresh after a cached or seeded answer shows the loading state. */
  refreshInForeground?: boolean;
}

export interface NodeRead<T> {
  data: T | undefined;
  /** True while a read the user waits for is out. */
  loading: boolean;
  error: unknown;
  /** A foreground read that bypasses the cache. */
  refetch(): Promise<void>;
}

export function useNodeRead<T>(plan: NodeReadPlan<T>): NodeRead<T> {
  const { queryKey, read, ready, freshMs, seed } = plan;
  const client = useNodeQueryClient();
  const enabled = ready && read !== undefined;
  const query = useQuery<T>(
    {
      queryKey,
      queryFn: read ?? (() => Promise.reject(new Error('nothing to read'))),
      enabled,
      staleTime: typeof freshMs === 'number' ? freshMs : (q) => (q.state.data === undefined ? 0 : freshMs(q.state.data)),
      refetchOnMount: false,
      // Polls and re-reads must reach the views even when the node answers the same.
      structuralSharing: false,
      // A seeded answer counts as stale until the mount below takes it in.
      ...(seed ? { initialData: seed, initialDataUpdatedAt: 0 } : {}),
    },
    client,
  );
  const [foreground, setForeground] = useState(0);
  const { refetch: refetchQuery } = query;

  const refetch = useCallback(async () => {
    setForeground((n) => n + 1);
    try {
      await refetchQuery();
    } finally {
      setForeground((n) => n - 1);
    }
  }, [refetchQuery]);

  // Keyed by the query's hash: the mount policy runs once per key and readiness.
  const hash = JSON.stringify(queryKey);
  const live = useRef({ refetch, client, plan });
  live.current = { refetch, client, plan };
  useEffect(() => {
    if (!enabled) return;
    const { client: c, refetch: readNow, plan: current } = live.current;
    const key = current.queryKey;
    const state = c.getQueryState<T>(key);
    // The library reads a key it has no answer for, and one whose answer
    // went stale while the client was not ready.
    if (state?.data === undefined || state.fetchStatus === 'fetching') return;
    const ttlOf = (answer: T) => (typeof current.freshMs === 'number' ? current.freshMs : current.freshMs(answer));
    let policy = current.onMount;
    let isFresh = state.dataUpdatedAt + ttlOf(state.data) > Date.now();
    if (!isFresh && current.seed) {
      const seeded = current.seed();
      if (seeded !== undefined) {
        c.setQueryData(key, seeded);
        isFresh = true;
        if (policy === 'keep') policy = 'refresh';
      }
    }
    if (policy === 'keep' && isFresh) return;
    if (policy === 'refresh' && isFresh) {
      const timer = setTimeout(() => {
        if (current.refreshInForeground) void readNow().catch(() => {});
        else void c.refetchQueries({ queryKey: key, exact: true });
      }, REFRESH_AFTER_CACHE_MS);
      return () => clearTimeout(timer);
    }
    void readNow().catch(() => {});
    return undefined;
  }, [hash, enabled, plan.onMount]);

  // The view keeps the last failure until a read succeeds.
  const error = useLastFailure(query);

  return { data: query.data, loading: enabled && (query.isPending || foreground > 0), error, refetch };
}

export interface UnavailableMarks {
  /** The ids whose bodies did not arrive before their deadline. */
  marked: ReadonlySet<string>;
  /** Changes with every new mark, so that conversions run again. */
  version: number;
  mark(ids: Iterable<string>): void;
}

/** The unavailable marks of one hook instance; they last as long as it does. */
export function useUnavailableMarks(): UnavailableMarks {
  const marked = useRef(new Set<string>());
  const [version, setVersion] = useState(0);
  const mark = useCallback((ids: Iterable<string>) => {
    for (const id of ids) marked.current.add(id);
    setVersion((n) => n + 1);
  }, []);
  return { marked: marked.current, version, mark };
}
