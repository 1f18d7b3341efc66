// Private channels as the chat shows them: role badges, short keys, who may
// kick whom, and an acceptance that opens the invitation's key box before
// anything is sent, so that nobody joins a channel without its key.
import {
  acceptInvite,
  openSpaceKeyBox,
  spaceIdToHex,
  type NodeCall,
  type PendingInvite,
  type SpaceActor,
  type SpaceKeyStore,
} from 'korvalent-frontend';

import { chatProfile } from '../profile';

export const roleLabel = (role: string): string | null => (role === 'admin' ? 'owner' : role === 'moderator' ? 'mod' : null);

/** At most 16 characters whole, else the first 8, "..." and the last 6. */
export const shortKey = (key: string): string => (key.length <= 16 ? key : `${key.slice(0, 8)}...${key.slice(-6)}`);

/**
 * Never oneself; an owner anyone else, a moderator plain members only. The
 * last owner is never kickable: only another owner may kick an owner.
 */
export function canKick(myRole: string, myKey: string, target: { member: string; role: string }): boolean {
  if (target.member.toLowerCase() === myKey.toLowerCase()) return false;
  if (myRole === 'admin') return true;
  return myRole === 'moderator' && target.role !== 'admin' && target.role !== 'moderator';
}

export const KEY_UNOPENED =
  'This invitation\u2019s channel key cannot be opened with your identity, so it was not accepted. Ask the inviter to invite you again.';
export const IDENTITY_REQUIRED = 'Identity required to accept invites';

export type AcceptOutcome = { ok: true; spaceId: string } | { ok: false; error: string };

/** Opens the key box first; only with the key in hand is the acceptance signed and sent. */
export async function acceptWithKey(rpc: { call: NodeCall }, actor: SpaceActor, invite: PendingInvite, keys: SpaceKeyStore): Promise<AcceptOutcome> {
  if (!actor.seed) return { ok: false, error: IDENTITY_REQUIRED };
  const key = openSpaceKeyBox(invite.encryptedSpaceKey, invite.inviter.toLowerCase(), actor.seed);
  if (!key) return { ok: false, error: KEY_UNOPENED };
  const spaceId = await acceptInvite(rpc, actor, invite.inviteHash, chatProfile.privateSpaces!);
  await keys.load();
  await keys.store(spaceIdToHex(spaceId) ?? invite.spaceId, key, invite.inviter.toLowerCase(), 0);
  return { ok: true, spaceId };
}
