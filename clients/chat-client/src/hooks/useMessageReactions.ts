// A message's reaction counts through the runtime's reaction read: the
// counts, and with a browser identity the reactions it gave (the node's
// own identity is the shell's, whose reactions the bar does not mark).
import { CONTENT_READ_CLIENT_OPTIONS, createContentReads, useChatIdentity, type ReactionCounts } from 'korvalent-frontend';
import { useEffect } from 'react';

import { logger } from '../lib/logger';

// Only the reaction read is used: the chat lists its servers and messages
// with hooks of its own, so the options of the other reads do not apply.
const chatReads = createContentReads({ ...CONTENT_READ_CLIENT_OPTIONS.feed, client: 'chat', logName: 'chat-client', ownReactions: false });

export interface MessageReactionsValue {
  /** Null until the first read has answered; a failed re-read keeps the last counts. */
  counts: ReactionCounts | null;
  /** Reads the counts again (after the user reacted). */
  reread(): void;
}

export function useMessageReactions(messageId: string): MessageReactionsValue {
  const { mode, identity } = useChatIdentity();
  const own = mode === 'browser' && identity ? identity.publicKey : null;
  const { reactions, error, refetch } = chatReads.useReactions(messageId, own);
  useEffect(() => {
    if (error) logger.warn('[Chat] Reactions lookup failed:', error);
  }, [error]);
  return { counts: reactions, reread: refetch };
}
