// What the chat page lends every message of the open channel: replying,
// reporting, its images and the author card's direct message. Given once
// around the stream, so the list between them need not carry it.
import type { MediaRefView, SpamReason, SponsorshipState } from 'korvalent-frontend';
import { createContext, useContext } from 'react';

import type { Message } from '../lib/messages';

export interface MessageActions {
  /** The user's own key and address, compared lower-cased. */
  ownIds: readonly string[];
  onReply?(message: Message): void;
  /** True only when the node took the report. */
  onReport?(message: Message, reason: SpamReason): Promise<boolean>;
  getMediaUrl?(ref: MediaRefView): Promise<string | null>;
  isSponsored: SponsorshipState;
  /** Starts a direct message with the author; the conversation's space id, or null. */
  startDm?(userId: string): Promise<string | null>;
  openDm?(spaceId: string): void;
  /** Sends a failed entry again. */
  onRetry?(message: Message): void;
  /** Drops a failed entry. */
  onDiscard?(message: Message): void;
}

export const MessageActionsContext = createContext<MessageActions>({ ownIds: [], isSponsored: null });

export const useMessageActions = (): MessageActions => useContext(MessageActionsContext);
