// A message's reaction counts through the runtime's reaction read: the
// counts, and with a browser identity the reactions it gave (the node's
// own identity is the shell's, whose reactions the bar does not mark).
import { useSignerIdentity, useReactionCounts, type ReactionCounts, type ReactionReadOptions } from 'korvalent-frontend';
import { useEffect } from 'react';

import { logger } from '../lib/logger';

// The chat's reads wait for the connection only; the identity whose own
// reactions are marked is named by the caller.
const CHAT_REACTIONS: ReactionReadOptions = { requireAuthReady: false, ownReactions: false };

export interface MessageReactionsValue {
  /** Null until the first read has answered; a failed re-read keeps the last counts. */
  counts: ReactionCounts | null;
  /** Reads the counts again (after the user reacted). */
  reread(): void;
}

export function useMessageReactions(messageId: string): MessageReactionsValue {
  const { mode, identity } = useSignerIdentity();
  const own = mode === 'browser' && identity ? identity.publicKey : null;
  const { reactions, error, refetch } = useReactionCounts(CHAT_REACTIONS, messageId, own);
  useEffect(() => {
    if (error) logger.warn('[Reactions] lookup failed:', error);
  }, [error]);
  return { counts: reactions, reread: refetch };
}
