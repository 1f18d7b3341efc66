// The browser-mode operations against a recording transport: the records
// they send, the texts they sign (checked with the signer's public key),
// the proof each mines (recomputed from the sent fields, as the node does)
// and the key boxes (opened with the other side's keys).
import { ed25519 } from '@noble/curves/ed25519.js';
import { describe, expect, it } from 'vitest';

import { argon2idHash, ActionType, serializeChallenge, TESTNET_CONFIG, type PowRpcParams } from '../pow/actionPow';
import { bytesToHex, readHexBytes, utf8Bytes } from '../shared/encoding';
import { decryptSpaceName } from '../encryption/encryption';
import { sha256 } from '../ids/identifiers';
import {
  acceptInvite,
  acceptInviteText,
  createPrivateSpace,
  createPrivateSpaceText,
  declineInvite,
  declineInviteText,
  inviteText,
  invitePowText,
  inviteToSpace,
  kickMember,
  kickText,
  leaveSpace,
  leaveSpaceText,
  leftOutText,
  openSpaceKeyBox,
  rotatedKeyOf,
  rotateSpaceKey,
  toPrivateSpaceInfo,
  type SpaceActor,
} from './privateSpaces';
import { spaceIdToBech32 } from '../ids/spaceIds';
import { deriveX25519Keys, ed25519PublicToX25519, encryptSpaceKeyForRecipient } from '../encryption/x25519';
import { CLIENT_PROFILES } from '../testing/clientProfiles';
import type { ClientName } from '../client/profile';

function actor(fill: string): SpaceActor & { seed: Uint8Array } {
  const seed = readHexBytes(fill.repeat(32), 32)!;
  return { seed, publicKey: bytesToHex(ed25519.getPublicKey(seed)), sign: async (m) => ed25519.sign(m, seed) };
}
const A = actor('a1');
const B = actor('b2');
const C = actor('c3');
const SPACE = '04' + '5a'.repeat(15);
const quiet = { warn() {} };

function recorder(results: Record<string, unknown>) {
  const calls: { method: string; params: Record<string, unknown> }[] = [];
  return {
    calls,
    rpc: {
      call: async <T,>(method: string, params: Record<string, unknown> = {}): Promise<T> => {
        calls.push({ method, params });
        return results[method] as T;
      },
    },
  };
}

const verify = (signatureHex: unknown, text: string, publicKey: string) =>
  ed25519.verify(readHexBytes(String(signatureHex), 64)!, utf8Bytes(text), readHexBytes(publicKey, 32)!);

/** Recomputes the proof's hash from what was sent, as the node does. */
async function proofCovers(params: Record<string, unknown>, action: ActionType, content: Uint8Array, author: string) {
  const p = params as unknown as PowRpcParams;
  const input = new Uint8Array(90);
  input.set(
    serializeChallenge({
      actionType: action,
      contentHash: await sha256(content),
      authorId: readHexBytes(author, 32)!,
      timestamp: p.timestamp,
      difficulty: p.pow_difficulty,
      nonceSpace: readHexBytes(p.pow_nonce_space, 8)!,
    }),
  );
  new DataView(input.buffer).setBigUint64(82, BigInt(p.pow_nonce), false);
  return bytesToHex(await argon2idHash(input, readHexBytes(p.pow_nonce_space, 8)!, TESTNET_CONFIG)) === p.pow_hash;
}

describe('signed texts', () => {
  it.each([
    [createPrivateSpaceText('aa', 7), 'create_private_space:aa:7'],
    [inviteText('sp', 'i', 'j', 9), 'invite:sp:i:j:9'],
    [invitePowText('sp', 'i', 'j'), 'invite:sp:i:j'],
    [acceptInviteText('h', 'k', 3), 'accept_invite:h:k:3'],
    [acceptInviteText('h', null, 3), 'accept_invite:h:3'],
    [declineInviteText('h', 4), 'decline_invite:h:4'],
    [kickText('s', 'a', 'm', 2, 5), 'kick:s:a:m:2:5'],
    [leaveSpaceText('s', 'm', 6), 'leave_space:s:m:6'],
  ])('%s', (text, expected) => expect(text).toBe(expected));
});

describe('creation', () => {
  it.each(['feed', 'chat'] as const)('%s: one timestamp signed, mined and sent; the key box opens for the creator', async (client) => {
    const hex = '04' + '11'.repeat(15);
    const { rpc, calls } = recorder({ create_private_space: { space_id: hex, space_id_bech32: spaceIdToBech32(hex) } });
    const created = await createPrivateSpace(rpc, A, 'Project Team', CLIENT_PROFILES[client].privateSpaces!);
    expect(created.spaceId).toBe(hex);
    const [{ params }] = calls;
    const text = createPrivateSpaceText(A.publicKey, params.timestamp as number);
    expect(verify(params.signature, text, A.publicKey)).toBe(true);
    expect(params.creator).toBe(A.publicKey);
    // Both mine over the creation text, which the node rebuilds from the sent fields.
    expect(await proofCovers(params, ActionType.SpaceCreation, utf8Bytes(text), A.publicKey)).toBe(true);
    const own = deriveX25519Keys(A.seed);
    expect(openSpaceKeyBox(String(params.creator_encrypted_key), A.publicKey, A.seed)).toEqual(created.spaceKey);
    expect(own.publicKey).toEqual(ed25519PublicToX25519(readHexBytes(A.publicKey, 32)!));
    const nameBytes = readHexBytes(String(params.name), String(params.name).length / 2)!;
    expect(await decryptSpaceName(nameBytes, created.spaceKey)).toBe('Project Team');
    expect(JSON.stringify(params)).not.toContain('Project Team');
  });

  it('fails without a space id and without a seed, before anything is sent', async () => {
    const { rpc, calls } = recorder({ create_private_space: {} });
    await expect(createPrivateSpace(rpc, A, 'x', CLIENT_PROFILES.chat.privateSpaces!)).rejects.toThrow('Failed to create private channel');
    await expect(createPrivateSpace(rpc, { ...A, seed: null }, 'x', CLIENT_PROFILES.feed.privateSpaces!)).rejects.toThrow(
      'No identity available',
    );
    expect(calls).toHaveLength(1);
  });
});

describe('invitation', () => {
  const key = Uint8Array.from({ length: 32 }, (_, i) => i);
  it.each([
    ['forum', ActionType.Invite, 'key'],
    ['feed', ActionType.Invite, 'text'],
    ['chat', ActionType.Engage, 'key'],
  ] as const)('%s: mines %s over the invitee %s with the signed time', async (client, action, over) => {
    const { rpc, calls } = recorder({ invite_to_space: { invite_hash: 'ih' } });
    const hash = await inviteToSpace(rpc, A, { spaceId: SPACE, spaceKey: key, invitee: ` ${B.publicKey.toUpperCase()} `, message: '' }, CLIENT_PROFILES[client].privateSpaces!);
    expect(hash).toBe('ih');
    const [{ params }] = calls;
    expect(params).not.toHaveProperty('message');
    expect(params.invitee).toBe(B.publicKey);
    expect(verify(params.signature, inviteText(SPACE, A.publicKey, B.publicKey, params.timestamp as number), A.publicKey)).toBe(true);
    const content = over === 'key' ? readHexBytes(B.publicKey, 32)! : utf8Bytes(invitePowText(SPACE, A.publicKey, B.publicKey));
    expect(await proofCovers(params, action, content, A.publicKey)).toBe(true);
    expect(openSpaceKeyBox(String(params.encrypted_space_key), A.publicKey, B.seed)).toEqual(key);
    expect(openSpaceKeyBox(String(params.encrypted_space_key), A.publicKey, C.seed)).toBeNull();
  });

  it.each(['g'.repeat(64), 'ab'.repeat(31), 'ab'.repeat(33)])('never sends an invitation to %s', async (invitee) => {
    const { rpc, calls } = recorder({});
    await expect(inviteToSpace(rpc, A, { spaceId: SPACE, spaceKey: key, invitee }, CLIENT_PROFILES.feed.privateSpaces!)).rejects.toThrow(
      'Invalid recipient address (must be 64 hex characters)',
    );
    expect(calls).toEqual([]);
  });
});

describe('acceptance, decline and leave', () => {
  it.each(['forum', 'chat'] as const)('%s: accepts with its text', async (client: ClientName) => {
    const { rpc, calls } = recorder({ accept_invite: { space_id: SPACE } });
    expect(await acceptInvite(rpc, B, 'ih', CLIENT_PROFILES[client].privateSpaces!)).toBe(SPACE);
    const { params } = calls[0];
    const acceptor = client === 'forum' ? B.publicKey : null;
    expect(verify(params.signature, acceptInviteText('ih', acceptor, params.timestamp as number), B.publicKey)).toBe(true);
    expect(params).toMatchObject({ invite_hash: 'ih', acceptor: B.publicKey });
  });

  it('declines and leaves with signed texts; a refusal is false', async () => {
    const { rpc, calls } = recorder({ decline_invite: { success: true }, leave_space: { success: false } });
    expect(await declineInvite(rpc, B, 'ih')).toBe(true);
    expect(await leaveSpace(rpc, B, SPACE)).toBe(false);
    expect(verify(calls[0].params.signature, declineInviteText('ih', calls[0].params.timestamp as number), B.publicKey)).toBe(true);
    expect(calls[0].params.decliner).toBe(B.publicKey);
    expect(verify(calls[1].params.signature, leaveSpaceText(SPACE, B.publicKey, calls[1].params.timestamp as number), B.publicKey)).toBe(
      true,
    );
  });

  it('a key box that does not open, or a damaged one, gives null', () => {
    const box = bytesToHex(encryptSpaceKeyForRecipient(new Uint8Array(32), ed25519PublicToX25519(readHexBytes(B.publicKey, 32)!), deriveX25519Keys(A.seed).secretKey));
    expect(openSpaceKeyBox(box, A.publicKey, B.seed)).toEqual(new Uint8Array(32));
    expect(openSpaceKeyBox(box.slice(0, -2) + '00', A.publicKey, B.seed)).toBeNull();
    expect(openSpaceKeyBox('zz', A.publicKey, B.seed)).toBeNull();
    expect(openSpaceKeyBox(box, 'nothex', B.seed)).toBeNull();
  });
});

describe('kick and key rotation', () => {
  it('boxes the new key for A and B, not for C, and reports members it could not seal for', () => {
    const rotated = rotateSpaceKey([A.publicKey, B.publicKey, C.publicKey, 'not-a-key'], C.publicKey, A.seed, quiet);
    expect(Object.keys(rotated.boxes).sort()).toEqual([A.publicKey, B.publicKey].sort());
    expect(openSpaceKeyBox(rotated.boxes[B.publicKey], A.publicKey, B.seed)).toEqual(rotated.spaceKey);
    expect(openSpaceKeyBox(rotated.boxes[A.publicKey], A.publicKey, A.seed)).toEqual(rotated.spaceKey);
    expect(rotated.leftOut).toEqual(['not-a-key']);
    expect(leftOutText(rotated.leftOut)).toContain('not-a-ke...');
  });

  it.each([
    ['forum', ActionType.Invite],
    ['chat', ActionType.Engage],
  ] as const)('%s: sends the next version with one timestamp', async (client, action) => {
    const { rpc, calls } = recorder({ kick_member: { success: true, key_version: 4 } });
    const outcome = await kickMember(
      rpc,
      A,
      { spaceId: SPACE, member: C.publicKey, members: [A.publicKey, B.publicKey, C.publicKey], currentKeyVersion: 3 },
      CLIENT_PROFILES[client].privateSpaces!,
      {},
      quiet,
    );
    const { params } = calls[0];
    expect(params.key_version).toBe(4);
    expect(outcome).toMatchObject({ success: true, keyVersion: 4, leftOut: [] });
    expect(verify(params.signature, kickText(SPACE, A.publicKey, C.publicKey, 4, params.timestamp as number), A.publicKey)).toBe(true);
    expect(await proofCovers(params, action, readHexBytes(C.publicKey, 32)!, A.publicKey)).toBe(true);
    expect(Object.keys(params.new_encrypted_keys as object)).not.toContain(C.publicKey);
  });

  it('a member behind the listing takes the rotated key from its entry', () => {
    const newKey = Uint8Array.from({ length: 32 }, () => 9);
    const box = bytesToHex(encryptSpaceKeyForRecipient(newKey, ed25519PublicToX25519(readHexBytes(B.publicKey, 32)!), deriveX25519Keys(A.seed).secretKey));
    const entry = toPrivateSpaceInfo({
      space_id: spaceIdToBech32(SPACE)!,
      space_id_bech32: spaceIdToBech32(SPACE)!,
      role: 'member',
      joined_at: 1,
      member_count: 2,
      key_version: 2,
      encrypted_space_key: box,
      inviter: A.publicKey.toUpperCase(),
    });
    expect(entry.spaceId).toBe(SPACE);
    expect(rotatedKeyOf(entry, 1, B.seed)).toEqual(newKey);
    expect(rotatedKeyOf(entry, 2, B.seed)).toBeNull();
    expect(rotatedKeyOf(entry, 1, C.seed)).toBeNull();
    expect(rotatedKeyOf({ ...entry, encryptedSpaceKey: undefined }, 1, B.seed)).toBeNull();
  });
});
