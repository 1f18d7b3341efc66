// The display name typed at onboarding made the identity's published name:
// the node's identity name at once, and the profile that others read once
// the identity may post (a sponsored identity; a profile post is a Post with
// its proof of work, signed by the node). It runs on every entry into the
// main view and stops where there is nothing to do, so an identity that is
// sponsored later (an invite redeemed after a restart) is published then.
import { hexToBytes } from 'korvalent-frontend/formats';
import { configureActionPowPool, DEFAULT_SIGNED_ACTIONS, saveProfile, type ActionRpc } from 'korvalent-frontend/actions';

import type { NodeCall } from './nodeRpc';

// The desktop UI carries none of the clients' worker assets: its one proof
// of work, the profile post, is mined on the page thread.
let poolConfigured = false;
function mineOnThePage(): void {
  if (poolConfigured) return;
  configureActionPowPool({});
  poolConfigured = true;
}

export type PublishOutcome = 'published' | 'already' | 'no-name' | 'not-sponsored';

function record(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
}

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

/** The user's own name as the node keeps it, and whether others can see it yet. */
export interface OwnName {
  name: string;
  sponsored: boolean;
}

/**
 * `typed`: the name from onboarding in this page's life, or null. `known`
 * hears the own name (or null without one) before anything is mined.
 * Throws with the node's text when a call fails.
 */
export async function publishDisplayName(
  call: NodeCall,
  typed: string | null,
  known: (own: OwnName | null) => void = () => {},
): Promise<PublishOutcome> {
  if (typed !== null && typed.trim() !== '') await call('set_identity_name', { name: typed.trim() });
  const name = text(record(await call('get_identity_name', {})).identity_name);
  const me = name ? record(await call('get_identity_info', {})) : {};
  const key = text(me.public_key);
  if (!name || !key) {
    known(null);
    return 'no-name';
  }
  const sponsored = record(await call('get_sponsorship_info', { identity_pubkey: key })).is_sponsored === true;
  known({ name, sponsored });
  if (!sponsored) return 'not-sponsored';
  if (text(record(await call('get_user_profile', { user_id: key })).display_name)) return 'already';
  mineOnThePage();
  await saveProfile({
    // The page's plain caller in the typed caller's place: the save reads
    // only the content id of submit_post's answer.
    rpc: { call: (method: string, params?: Record<string, unknown>) => call(method, params ?? {}) } as unknown as ActionRpc,
    authorPublicKey: key,
    signer: {
      async sign(message: Uint8Array) {
        const hex = Array.from(message, (b) => b.toString(16).padStart(2, '0')).join('');
        const signature = text(record(await call('sign_message', { message: hex })).signature);
        return signature ? hexToBytes(signature) : null;
      },
    },
    fields: { displayName: name, bio: '', website: '' },
    // As the feed saves a profile: one combined post, the node's refusal
    // shown, signed as the feed signs a public post.
    actions: DEFAULT_SIGNED_ACTIONS,
    options: { savesCombinedPost: true, showsNodeRefusal: true },
  });
  return 'published';
}
