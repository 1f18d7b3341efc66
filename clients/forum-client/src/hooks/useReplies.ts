// The reply tree of a thread. Replies the node lists without a body are
// asked for from the network in waves of 20, shallowest first, each wave
// polled for until its bodies arrive or its deadline passes; then the next.
import { useRpc, type RpcGetRepliesResult, type RpcReplyInfo } from 'korvalent-frontend';
import { useCallback, useEffect, useRef, useState } from 'react';

import { buildReplyTree, delay, failureText, missingReplyBodies, ReadSequence, type Reply } from '../lib/content';
import { logger } from '../lib/logger';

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

export function useReplies(threadId: string | null | undefined): RepliesState {
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const [replies, setReplies] = useState<Reply[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [fetching, setFetching] = useState(false);

  const generation = useRef(0);
  const sequence = useRef(new ReadSequence());
  const inFlight = useRef(new Set<string>());
  const unavailable = useRef(new Set<string>());
  const lastEntries = useRef<RpcReplyInfo[]>([]);

  const read = useCallback(async (): Promise<void> => {
    if (!rpc || !ready || !threadId) {
      setLoading(false);
      return;
    }
    const gen = generation.current;
    const current = () => gen === generation.current;
    const list = async (): Promise<{ seq: number; entries: RpcReplyInfo[] }> => {
      const seq = sequence.current.next();
      const result = await rpc.call<RpcGetRepliesResult>('get_replies', { content_id: threadId });
      return { seq, entries: result?.replies ?? [] };
    };
    const show = (seq: number, entries: RpcReplyInfo[]): void => {
      if (!current() || !sequence.current.show(seq)) return;
      lastEntries.current = entries;
      setReplies(buildReplyTree(threadId, entries, unavailable.current));
    };

    setLoading(true);
    setError(null);
    let latest: RpcReplyInfo[];
    try {
      const answer = await list();
      latest = answer.entries;
      show(answer.seq, latest);
    } catch (e) {
      if (!current()) return;
      setError(failureText(e, 'Failed to fetch replies'));
      setReplies([]);
      return;
    } finally {
      if (current()) setLoading(false);
    }

    const fetchingIds = inFlight.current;
    const requested = new Set<string>();
    for (;;) {
      const wave = missingReplyBodies(threadId, latest)
        .filter((id) => !fetchingIds.has(id) && !requested.has(id))
        .slice(0, WAVE_SIZE);
      if (wave.length === 0 || !current()) return;
      for (const id of wave) {
        fetchingIds.add(id);
        requested.add(id);
      }
      setFetching(true);
      const stillEmpty = (entries: RpcReplyInfo[]) =>
        entries.some((entry) => !entry.body && wave.includes(entry.content_id));
      for (const id of wave) {
        rpc
          .call('request_content', { content_id: id })
          .catch((e: unknown) => logger.warn('[Replies] request_content failed', failureText(e, String(e))));
      }
      let arrived = false;
      for (let poll = 0; poll < POLLS && !arrived; poll++) {
        await delay(POLL_INTERVAL_MS);
        if (!current()) break;
        try {
          const answer = await list();
          latest = answer.entries;
          show(answer.seq, latest);
          arrived = !stillEmpty(latest);
        } catch (e) {
          logger.warn('[Replies] poll failed', failureText(e, String(e)));
        }
      }
      if (!arrived && current()) {
        for (const id of wave) unavailable.current.add(id);
        try {
          const answer = await list();
          latest = answer.entries;
          show(answer.seq, latest);
        } catch (e) {
          logger.warn('[Replies] final read failed', failureText(e, String(e)));
          if (current()) setReplies(buildReplyTree(threadId, lastEntries.current, unavailable.current));
        }
      }
      for (const id of wave) fetchingIds.delete(id);
      if (current()) setFetching(fetchingIds.size > 0);
    }
  }, [rpc, ready, threadId]);

  useEffect(() => {
    generation.current += 1;
    inFlight.current = new Set();
    setFetching(false);
    return () => {
      generation.current += 1;
    };
  }, [threadId]);

  useEffect(() => {
    void read();
  }, [read]);

  const refetch = useCallback(() => void read(), [read]);
  return { replies, loading, fetching, error, refetch };
}
