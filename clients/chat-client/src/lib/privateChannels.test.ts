// Private channels of browser identities against the real stand-in: an
// invitation is accepted only once its key box opened (never sent for an
// invitation sealed for someone else), and a kick rotates the key for
// everyone who stays, signed and mined with one timestamp. Who may kick whom.
import 'fake-indexeddb/auto';
import { ed25519 } from '@noble/curves/ed25519.js';
import { IDBFactory } from 'fake-indexeddb';
import {
  createPrivateSpace,
  inviteToSpace,
  kickMember,
  kickText,
  KorvalentRpc,
  openSpaceKeyBox,
  readHexBytes,
  SpaceKeyStore,
  type NodeCall,
  type PendingInvite,
  type SpaceActor,
} from 'korvalent-frontend';
import { seedActor, startQnPair, type QnPair } from 'korvalent-frontend/testing';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { acceptWithKey, canKick, KEY_UNOPENED } from './privateChannels';
import { chatProfile } from '../profile';

const chat = chatProfile.privateSpaces!;
let pair: QnPair;
let calls: [string, Record<string, unknown>][];
let node: { call: NodeCall };

function actor(fill: string): SpaceActor & { seed: Uint8Array } {
  const a = seedActor(fill.repeat(32));
  return { publicKey: a.publicKey, sign: a.signer.sign, seed: a.seed };
}
async function keyStore(): Promise<SpaceKeyStore> {
  const aes = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  return new SpaceKeyStore(chatProfile.spaceKeys!, { indexedDB: new IDBFactory(), keyProvider: async () => aes, logger: { error() {} } });
}
const sent = (method: string) => calls.filter(([m]) => m === method).map(([, p]) => p);

beforeAll(async () => {
  pair = await startQnPair();
  const rpc = new KorvalentRpc({ endpoint: pair.a.endpoint, authHeader: pair.a.authHeader });
  calls = [];
  node = {
    call: ((method: string, params: Record<string, unknown>) => {
      calls.push([method, params]);
      return (rpc.call as (m: string, p: unknown) => Promise<unknown>)(method, params);
    }) as NodeCall,
  };
}, 120_000);
afterAll(async () => {
  await pair?.stop();
});

async function invite(admin: SpaceActor, spaceId: string, spaceKey: Uint8Array, invitee: string): Promise<PendingInvite> {
  const inviteHash = await inviteToSpace(node, admin, { spaceId, spaceKey, invitee }, chat);
  const box = sent('invite_to_space').at(-1)!.encrypted_space_key as string;
  return { inviteHash, spaceId, inviter: admin.publicKey, encryptedSpaceKey: box, createdAt: 0, expiresAt: null, message: null };
}

describe('a private channel between browser identities', () => {
  it('accepts an invitation only with its key opened, and a kick hands the new key to everyone but the kicked member', async () => {
    const [owner, member, other] = [actor('d1'), actor('d2'), actor('d3')];
    const created = await createPrivateSpace(node, owner, 'Crew', chat);
    const toMember = await invite(owner, created.spaceId, created.spaceKey, member.publicKey);

    // Someone else holding the invitation: the box does not open, nothing is sent.
    const before = sent('accept_invite').length;
    expect(await acceptWithKey(node, other, toMember, await keyStore())).toEqual({ ok: false, error: KEY_UNOPENED });
    expect(sent('accept_invite').length).toBe(before);

    // The invitee: the key is opened, the acceptance sent, the key stored.
    const memberKeys = await keyStore();
    expect(await acceptWithKey(node, member, toMember, memberKeys)).toMatchObject({ ok: true });
    expect(memberKeys.getInfo(created.spaceId)?.spaceKey).toEqual(created.spaceKey);
    expect(await acceptWithKey(node, other, await invite(owner, created.spaceId, created.spaceKey, other.publicKey), await keyStore())).toMatchObject({ ok: true });

    const kicked = await kickMember(
      node,
      owner,
      { spaceId: created.spaceId, member: member.publicKey, members: [owner.publicKey, member.publicKey, other.publicKey], currentKeyVersion: 0 },
      chat,
    );
    expect(kicked).toMatchObject({ success: true, keyVersion: 1, leftOut: [] });
    const params = sent('kick_member').at(-1)!;
    const boxes = params.new_encrypted_keys as Record<string, string>;
    expect(Object.keys(boxes).sort()).toEqual([owner.publicKey, other.publicKey].sort());
    expect(params.key_version).toBe(1);
    // One timestamp: the signed text names the time the proof carries.
    const text = kickText(created.spaceId, owner.publicKey, member.publicKey, 1, params.timestamp as number);
    expect(ed25519.verify(readHexBytes(params.signature as string, 64)!, new TextEncoder().encode(text), readHexBytes(owner.publicKey, 32)!)).toBe(true);
    expect(openSpaceKeyBox(boxes[other.publicKey]!, owner.publicKey, other.seed)).toEqual(kicked.spaceKey);
    expect(kicked.spaceKey).not.toEqual(created.spaceKey);
  });
});

describe('who may kick', () => {
  const me = 'e'.repeat(64);
  it.each([
    ['an owner, a member', 'admin', 'member', true],
    ['an owner, a moderator', 'admin', 'moderator', true],
    ['an owner, another owner', 'admin', 'admin', true],
    ['a moderator, a member', 'moderator', 'member', true],
    ['a moderator, another moderator', 'moderator', 'moderator', false],
    ['a moderator, the owner', 'moderator', 'admin', false],
    ['a member, anyone', 'member', 'member', false],
  ])('%s', (_, mine, theirs, may) => {
    expect(canKick(mine, me, { member: 'f'.repeat(64), role: theirs })).toBe(may);
  });
  it('never oneself, also as the last owner', () => {
    expect(canKick('admin', me, { member: me.toUpperCase(), role: 'admin' })).toBe(false);
  });
});
