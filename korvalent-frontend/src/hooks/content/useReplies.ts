// The reply tree of a thread. Replies the node lists without a body are
// asked for from the network, 20 at a time, shallowest first, and the tree
// is polled until they arrive or the deadline passes; the forum then asks
// for the next 20.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import type { ContentReadOptions } from '../../content/options';
import { buildReplyTree, failureText, missingReplyBodies, type Reply } from '../../content/records';
import { readEveryReply } from '../../content/replyPages';
import type { Logger } from '../../shared/logger';
import { nodeKeys, pollQuery } from '../../reads/nodeQueries';
import type { KorvalentRpc } from '../../rpc/rpc';
import type { RpcReplyInfo } from '../../types/node';
import { useNodeRead, useReadClient, useUnavailableMarks } from './nodeRead';

export interface RepliesState {
  replies: Reply[];
  loading: boolean;
  fetching: boolean;
  error: string | null;
  refetch(): void;
}

const WAVE_SIZE = 20;
const POLLS = 10;
const POLL_INTERVAL_MS = 2_000;

export function useRepliesWith(
  options: Readonly<ContentReadOptions>,
  logger: Logger,
  threadId: string | null | undefined,
): RepliesState {
  const { rpc, ready, client } = useReadClient(options);
  const [fetching, setFetching] = useState(false);
  const unavailable = useUnavailableMarks();
  const { mark } = unavailable;
  const generation = useRef(0);
  // One recovery at a time per thread: it takes the next wave itself. While
  // it polls, a failed read keeps the tree shown and counts as a poll.
  const recovering = useRef(false);
  const queryKey = useMemo(() => nodeKeys.replies(threadId ?? ''), [threadId]);

  useEffect(() => {
    generation.current += 1;
    recovering.current = false;
    setFetching(false);
    return () => {
      generation.current += 1;
    };
  }, [queryKey]);

  const recover = useCallback(
    async (id: string, first: RpcReplyInfo[]): Promise<void> => {
      if (recovering.current) return;
      const gen = generation.current;
      const current = () => gen === generation.current;
      recovering.current = true;
      const requested = new Set<string>();
      let latest = first;
      try {
        for (;;) {
          const missing = missingReplyBodies(id, latest).filter((reply) => !requested.has(reply));
          const wave = missing.slice(0, WAVE_SIZE);
          if (wave.length === 0 || !current()) return;
          for (const reply of wave) requested.add(reply);
          setFetching(true);
          for (const reply of wave) {
            rpc!
              .call('request_content', { content_id: reply })
              .catch((e: unknown) => logger.warn('[Replies] Failed to request', reply, failureText(e, String(e))));
          }
          // The forum waits for its wave; the feed for every reply that lacked a body.
          const awaited = options.replyWaves ? wave : missing;
          const stillEmpty = (entries: readonly RpcReplyInfo[] | undefined) =>
            (entries ?? []).some((entry) => !entry.body && awaited.includes(entry.content_id));
          const outcome = await pollQuery<RpcReplyInfo[]>(client, queryKey, {
            polls: POLLS,
            intervalMs: POLL_INTERVAL_MS,
            stopped: () => !current(),
            done: (entries) => !stillEmpty(entries),
          });
          if (outcome === 'stopped') return;
          if (outcome === 'exhausted' && options.markUnavailable) {
            mark(wave);
            await client.refetchQueries({ queryKey, exact: true });
          }
          latest = client.getQueryData<RpcReplyInfo[]>(queryKey) ?? latest;
          if (!options.replyWaves) return;
        }
      } finally {
        recovering.current = false;
        if (current()) setFetching(false);
      }
    },
    [rpc, client, queryKey, logger, options.replyWaves, options.markUnavailable, mark],
  );

  const readTree = useCallback(
    async (client_: KorvalentRpc, id: string): Promise<RpcReplyInfo[]> => {
      let entries: RpcReplyInfo[];
      try {
        entries = (await readEveryReply(client_, id)).replies;
      } catch (e) {
        const shown = client.getQueryData<RpcReplyInfo[]>(queryKey);
        if (!recovering.current || !shown) throw e;
        logger.warn('[Replies] poll failed', failureText(e, String(e)));
        return shown;
      }
      // The tree shows meanwhile; the recovery polls in the background.
      void recover(id, entries);
      return entries;
    },
    [client, queryKey, logger, recover],
  );

  const read = useNodeRead<RpcReplyInfo[]>({
    queryKey,
    read: rpc && threadId ? () => readTree(rpc, threadId) : undefined,
    ready,
    freshMs: 0,
    onMount: 'read',
  });

  const replies = useMemo(
    () => (threadId && read.data && !read.error ? buildReplyTree(threadId, read.data, unavailable.marked) : []),
    // version: a new unavailable mark, made in place, changes the conversion.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [threadId, read.data, read.error, unavailable.marked, unavailable.version],
  );
  const { refetch: readAgain } = read;
  const refetch = useCallback(() => void readAgain().catch(() => {}), [readAgain]);
  const error = read.error ? failureText(read.error, 'Failed to fetch replies') : null;
  useEffect(() => {
    if (error) logger.error('[Replies] Fetch error:', error);
  }, [error, logger]);
  return { replies, loading: read.loading, fetching, error, refetch };
}
