// What the thread form and the reply composer share: the page's pool of
// proof-of-work workers in the shape the miner hooks take, and the text of
// a failed submission, which carries the node's own reason for refusing.
import { cancelMining, computePowViaWorker, rpcFailure, type ActionPowWorkerClient } from 'korvalent-frontend';
import type { KeyboardEvent } from 'react';

import { parseError } from './errors';

/** Mines in the page's worker pool (set up by startWorkers); never on the page thread. */
export const forumPowWorker: ActionPowWorkerClient = { computePowViaWorker, cancelMining };

/** The node's own reason for a failed submission, else the forum's words for the failure. */
export function nodeReason(error: string | null | undefined): string | null {
  if (!error) return null;
  const { kind, reason } = rpcFailure(error);
  if (kind === 'node') return reason.trim() || null;
  if (kind === 'http' && reason.trim()) return reason.trim();
  return parseError(error).message;
}

/** "Failed to submit post", followed by the node's reason when there is one. */
export function submitFailure(fallback: string, error: string | null | undefined): string {
  const reason = nodeReason(error);
  return reason && reason !== fallback ? `${fallback}: ${reason}` : fallback;
}

/** Ctrl+Enter (Cmd+Enter) in a field of a writing form sends the form, as its submit button would. */
export function submitOnCtrlEnter(event: KeyboardEvent<HTMLElement>): void {
  if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey) || event.nativeEvent.isComposing) return;
  const form = event.currentTarget.closest('form');
  if (!form) return;
  event.preventDefault();
  form.requestSubmit();
}

/**
 * A private or direct-message space takes only what is sealed with its key.
 * The forum's writing forms send title and body as typed, so there they
 * send nothing and say where the space's conversation is.
 */
export const PRIVATE_SPACE_REFUSAL =
  'This is a private space: what is written here must be encrypted with the space key, and the forum would send it unencrypted. Its members talk in its chat.';
export const OPEN_CHAT_TEXT = 'Open the chat';
export const chatPath = (spaceId: string) => `/chat/${encodeURIComponent(spaceId)}`;
