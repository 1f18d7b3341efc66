// What the thread form and the reply composer share: the page's pool of
// proof-of-work workers in the shape the miner hooks take, and the text of
// a failed submission, which carries the node's own reason for refusing.
import { cancelMining, computePowViaWorker, type ActionPowWorkerClient } from 'korvalent-frontend';
import type { KeyboardEvent } from 'react';

import { parseError } from './errors';

/** Mines in the page's worker pool (set up by startWorkers); never on the page thread. */
export const forumPowWorker: ActionPowWorkerClient = { computePowViaWorker, cancelMining };

/** The node's reason in a transport error ("RPC Error <code>: <reason>", or its JSON body over HTTP). */
export function nodeReason(error: string | null | undefined): string | null {
  if (!error) return null;
  const rpc = /^RPC Error -?\d+: ?([^]*)$/.exec(error);
  if (rpc) return rpc[1]!.trim() || null;
  const http = /^HTTP \d+: [^]*? - ([^]*)$/.exec(error);
  if (http) {
    try {
      const message = (JSON.parse(http[1]!) as { error?: { message?: unknown } } | null)?.error?.message;
      if (typeof message === 'string' && message.trim()) return message.trim();
    } catch {
      // Not the node's JSON body: the status says enough.
    }
  }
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
