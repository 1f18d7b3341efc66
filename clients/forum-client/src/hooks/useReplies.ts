// The reply tree of a thread. First version: a plain read (the recovery of
// missing bodies to come).
import { useRpc, type RpcGetRepliesResult } from 'korvalent-frontend';
import { useCallback, useEffect, useState } from 'react';

import { buildReplyTree, type Reply } from '../lib/content';

export interface RepliesState {
  replies: Reply[];
  loading: boolean;
  fetching: boolean;
  error: string | null;
  refetch(): void;
}

export function useReplies(threadId: string | null | undefined): RepliesState {
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const [replies, setReplies] = useState<Reply[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [round, setRound] = useState(0);

  useEffect(() => {
    if (!rpc || !ready || !threadId) {
      setLoading(false);
      return;
    }
    let live = true;
    setLoading(true);
    setError(null);
    rpc
      .call<RpcGetRepliesResult>('get_replies', { content_id: threadId })
      .then((result) => {
        if (live) setReplies(buildReplyTree(threadId, result?.replies ?? []));
      })
      .catch((e: unknown) => {
        if (!live) return;
        setError(e instanceof Error && e.message ? e.message : 'Failed to fetch replies');
        setReplies([]);
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [rpc, ready, threadId, round]);

  const refetch = useCallback(() => setRound((n) => n + 1), []);
  return { replies, loading, fetching: false, error, refetch };
}
