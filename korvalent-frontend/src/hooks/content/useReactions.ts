// The reaction counts of one content item (and, for the feed outside the
// shell, the reactions the browser identity gave it).
import { useCallback, useEffect, useState } from 'react';

import type { ContentReadOptions } from '../../lib/content/options';
import type { Logger } from '../../lib/logger';
import { failureText, type ReactionCounts } from '../../lib/content/records';
import { nodeKeys } from '../../lib/nodeQueries';
import { getParentConfig } from '../../lib/parentConfig';
import type { KorvalentRpc } from '../../lib/rpc';
import { useReadClient } from './nodeRead';

export interface ReactionsState {
  reactions: ReactionCounts | null;
  loading: boolean;
  error: string | null;
  refetch(): void;
}

async function readReactions(rpc: KorvalentRpc, contentId: string, own: boolean, ownKey: string | null): Promise<ReactionCounts> {
  const identity = ownKey ?? (own && !getParentConfig() ? rpc.getIdentityKey() : null);
  // The counts and the identity's own reactions are read side by side; the
  // latter never fail the bar.
  const [result, userReactions] = await Promise.all([
    rpc.call('get_reactions', { content_id: contentId }),
    identity
      ? rpc
          .call('get_user_reactions', { content_id: contentId, user_id: identity })
          .then((answer) => answer?.reaction_types ?? [])
          .catch(() => [])
      : undefined,
  ]);
  const counts: ReactionCounts = {
    reactions: (result?.reactions ?? []).map((r) => ({ emoji: r.emoji, reactionType: r.reaction_type, count: r.count })),
    total: result?.total ?? 0,
  };
  if (userReactions) counts.userReactions = userReactions;
  return counts;
}

/** What the reaction read takes of a client's options. */
export type ReactionReadOptions = Pick<ContentReadOptions, 'requireAuthReady' | 'ownReactions'>;

/** `ownKey`: also read the reactions this identity gave (the node identity, say). */
export function useReactionsWith(
  options: Readonly<ReactionReadOptions>,
  contentId: string | null | undefined,
  ownKey: string | null = null,
  logger?: Pick<Logger, 'error'>,
): ReactionsState {
  const { rpc, ready, client } = useReadClient(options);
  const [shown, setShown] = useState<{ reactions: ReactionCounts | null; error: string | null }>({ reactions: null, error: null });
  const [loading, setLoading] = useState(false);
  const [round, setRound] = useState(0);

  // A long thread draws thousands of reaction bars, most of them waiting for
  // their turn: a bar observes nothing until it reads, and then reads
  // through the cache without keeping an observer.
  useEffect(() => {
    if (!rpc || !ready || !contentId) return;
    let live = true;
    setLoading(true);
    client
      .fetchQuery({
        queryKey: ownKey ? [...nodeKeys.reactions(contentId), ownKey] : nodeKeys.reactions(contentId),
        queryFn: () => readReactions(rpc, contentId, options.ownReactions, ownKey),
        staleTime: 0,
      })
      .then((reactions) => live && setShown({ reactions, error: null }))
      .catch((e: unknown) => {
        const error = failureText(e, 'Failed to fetch reactions');
        logger?.error('[Reactions] Fetch error:', error);
        if (live) setShown((before) => ({ ...before, error }));
      })
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [rpc, ready, contentId, round, client, options.ownReactions, ownKey, logger]);

  const refetch = useCallback(() => setRound((n) => n + 1), []);
  return { ...shown, loading, refetch };
}
