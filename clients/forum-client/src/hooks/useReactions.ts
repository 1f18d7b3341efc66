// The reaction counts of one content item.
import { useRpc, type ReactionsResult } from 'korvalent-frontend';
import { useCallback, useEffect, useState } from 'react';

import type { ReactionCounts } from '../lib/content';

export interface ReactionsState {
  reactions: ReactionCounts | null;
  loading: boolean;
  error: string | null;
  refetch(): void;
}

export function useReactions(contentId: string | null | undefined): ReactionsState {
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const [reactions, setReactions] = useState<ReactionCounts | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [round, setRound] = useState(0);

  useEffect(() => {
    if (!rpc || !ready || !contentId) return;
    let live = true;
    setLoading(true);
    rpc
      .call<ReactionsResult>('get_reactions', { content_id: contentId })
      .then((result) => {
        if (!live) return;
        setReactions({
          reactions: (result?.reactions ?? []).map((r) => ({ emoji: r.emoji, reactionType: r.reaction_type, count: r.count })),
          total: result?.total ?? 0,
        });
        setError(null);
      })
      .catch((e: unknown) => {
        if (live) setError(e instanceof Error && e.message ? e.message : 'Failed to fetch reactions');
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [rpc, ready, contentId, round]);

  const refetch = useCallback(() => setRound((n) => n + 1), []);
  return { reactions, loading, error, refetch };
}
