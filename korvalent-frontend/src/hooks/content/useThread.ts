// One thread by content id. A thread the node does not hold (and, for the
// forum, one it holds without its body) is asked for from the network and
// read again once a second until it arrives or 30 seconds have passed. The
// whole lookup is one read of the cache: a new id or leaving the view
// cancels it, and its later answers are dropped.
import { useQuery, type QueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useMemo, useState } from 'react';

import type { ContentReadOptions } from '../../content/options';
import { contentToThread, failureText, type Thread } from '../../content/records';
import type { Logger } from '../../shared/logger';
import { nodeKeys, pollBounded, readContent } from '../../reads/nodeQueries';
import type { KorvalentRpc } from '../../rpc/rpc';
import type { ContentResult } from '../../types/node';
import { useReadClient, useUnavailableMarks } from './nodeRead';

export interface ThreadState {
  thread: Thread | null;
  loading: boolean;
  error: string | null;
  fetching: boolean;
  refetch(): void;
  /** The whole lookup once more, loading shown: what a failed thread's Retry does. */
  retry(): void;
}

const POLLS = 30;
const POLL_INTERVAL_MS = 1_000;
export const NOT_ON_NETWORK = 'Content not available on network after 30 seconds';
export const NOT_AVAILABLE = 'Content not available locally or on network';

const hasBody = (item: ContentResult | undefined): boolean => item !== undefined && item.body !== null && item.body !== undefined;

interface Lookup {
  rpc: KorvalentRpc;
  client: QueryClient;
  contentId: string;
  signal: AbortSignal;
  recoverBody: boolean;
  setFetching(on: boolean): void;
  markUnavailable(): void;
}

/** The lookup of one thread; what it reads on the way shows at once. */
async function lookUp({ rpc, client, contentId, signal, recoverBody, setFetching, markUnavailable }: Lookup): Promise<ContentResult> {
  const key = nodeKeys.content(contentId);
  let last: ContentResult | undefined;
  const read = async (): Promise<ContentResult> => {
    const item = await readContent(rpc, contentId);
    if (!signal.aborted) {
      last = item;
      client.setQueryData(key, item);
    }
    return item;
  };
  const found = (item: ContentResult) => !recoverBody || hasBody(item);

  try {
    if (found(await read())) return last!;
  } catch (e) {
    if (!failureText(e, String(e)).includes('not found')) throw e;
  }
  if (signal.aborted) throw new Error('cancelled');
  setFetching(true);
  try {
    let status: { status?: string } | undefined;
    try {
      status = await rpc.call('request_content', { content_id: contentId });
      if (status?.status === 'found_locally' && found(await read())) return last!;
    } catch {
      throw new Error(NOT_AVAILABLE);
    }
    const outcome = await pollBounded({
      polls: POLLS,
      intervalMs: POLL_INTERVAL_MS,
      read,
      done: found,
      stopped: () => signal.aborted,
    });
    if (outcome === 'done') return last!;
    if (outcome === 'stopped') throw new Error('cancelled');
    // Found or not, the thread ends as not on the network; one the node
    // knows without its body keeps its unavailable texts beside the error.
    markUnavailable();
    throw new Error(NOT_ON_NETWORK);
  } finally {
    if (!signal.aborted) setFetching(false);
  }
}

export function useThreadWith(
  options: Readonly<ContentReadOptions>,
  logger: Logger,
  contentId: string | null | undefined,
): ThreadState {
  const { rpc, ready, client } = useReadClient(options);
  const [fetching, setFetching] = useState(false);
  const unavailable = useUnavailableMarks();
  const enabled = Boolean(rpc && ready && contentId);

  const query = useQuery<ContentResult>(
    {
      queryKey: nodeKeys.content(contentId ?? ''),
      queryFn: ({ signal }) =>
        lookUp({
          rpc: rpc!,
          client,
          contentId: contentId!,
          signal,
          recoverBody: options.recoverThreadBody,
          setFetching: (on) => setFetching(on),
          markUnavailable: () => {
            if (options.markUnavailable) unavailable.mark([contentId!]);
          },
        }),
      enabled,
      // Every mount and every new id looks the thread up again.
      staleTime: 0,
      structuralSharing: false,
    },
    client,
  );

  useEffect(() => setFetching(false), [contentId]);

  const item = query.data;
  const thread = useMemo(
    () => (item && item.content_id === contentId ? contentToThread(item, unavailable.marked, options.forms) : null),
    // version: a new unavailable mark, made in place, changes the conversion.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [item, contentId, unavailable.marked, unavailable.version, options.forms],
  );

  // A second look replaces the thread; its failure is only logged.
  const refetch = useCallback(() => {
    if (!rpc || !contentId) return;
    const key = nodeKeys.content(contentId);
    const before = client.getQueryState(key)?.dataUpdatedAt;
    readContent(rpc, contentId)
      .then((answer) => {
        // A read that a newer one overtook is dropped.
        if (client.getQueryState(key)?.dataUpdatedAt === before) client.setQueryData(key, answer);
      })
      .catch((e: unknown) => logger.warn('[Thread] refetch failed', failureText(e, String(e))));
  }, [rpc, contentId, client, logger]);

  const { refetch: lookUpAgain } = query;
  const retry = useCallback(() => {
    if (enabled) void lookUpAgain();
  }, [enabled, lookUpAgain]);

  const error = enabled && query.error ? failureText(query.error, String(query.error)) : null;
  return { thread, loading: enabled && query.isFetching, error, fetching: enabled && fetching, refetch, retry };
}
