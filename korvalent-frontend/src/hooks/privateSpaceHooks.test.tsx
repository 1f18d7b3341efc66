// @vitest-environment jsdom
// The key store hooks and the operation hooks over a scripted node: what
// loads without an account, the refusal without a connection, the kick that
// stores the rotated key and names members left out, and the member who
// takes a rotated key from the listing.
import 'fake-indexeddb/auto';
import { ed25519 } from '@noble/curves/ed25519.js';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { bytesToHex, readHexBytes } from '../shared/encoding';
import { encryptSpaceName } from '../encryption/encryption';
import { getNodeQueryClient } from '../reads/nodeQueries';
import type { SpaceActor } from '../privateSpaces/privateSpaces';
import { SpaceKeyStore } from '../privateSpaces/spaceKeyStore';
import { spaceIdToBech32 } from '../ids/spaceIds';
import { deriveX25519Keys, ed25519PublicToX25519, encryptSpaceKeyForRecipient } from '../encryption/x25519';
import { currentSpaceKey } from './useCurrentSpaceKey';
import { KICK_FAILED, useCreatePrivateSpace, useKickMember } from './usePrivateSpaceActions';
import { usePrivateChannelKeys, usePrivateSpaceKeys } from './usePrivateSpaceKeys';
import { usePrivateSpaceIds, usePrivateSpaces } from './usePrivateSpaceLists';
import { CLIENT_PROFILES, profileWrapper } from '../testing/clientProfiles';

const conn = { connected: true };
const node: { handlers: Record<string, (p: Record<string, unknown>) => unknown>; calls: string[] } = { handlers: {}, calls: [] };
const rpc = {
  call: async (method: string, params: Record<string, unknown> = {}) => {
    node.calls.push(method);
    return node.handlers[method]?.(params);
  },
};
vi.mock('../providers/RpcProvider', () => ({ useRpc: () => ({ rpc, connected: conn.connected, authReady: true }) }));

function actor(fill: string): SpaceActor & { seed: Uint8Array } {
  const seed = readHexBytes(fill.repeat(32), 32)!;
  return { seed, publicKey: bytesToHex(ed25519.getPublicKey(seed)), sign: async (m) => ed25519.sign(m, seed) };
}
const A = actor('0a');
const B = actor('0b');
const C = actor('0c');
const HEX = '04' + '31'.repeat(15);
const quiet = { error() {}, warn() {} };
let keys: SpaceKeyStore;

beforeEach(async () => {
  conn.connected = true;
  node.handlers = {};
  node.calls = [];
  const aes = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  keys = new SpaceKeyStore(CLIENT_PROFILES.chat.spaceKeys!, { indexedDB: new IDBFactory(), keyProvider: async () => aes, logger: quiet });
});
afterEach(() => {
  cleanup();
  getNodeQueryClient().clear();
});

describe('key store hooks', () => {
  it('load nothing without an account and report not loading', () => {
    const { result } = renderHook(() => usePrivateSpaceKeys(null, { store: keys }), { wrapper: profileWrapper('chat') });
    expect(result.current).toMatchObject({ loading: false, spaceCount: 0, error: null });
    expect(result.current.listMyPrivateSpaces()).toEqual([]);
  });

  it('chat names: follow every write', async () => {
    const { result } = renderHook(() => usePrivateChannelKeys(A.publicKey, { store: keys }), { wrapper: profileWrapper('chat') });
    await waitFor(() => expect(result.current.loading).toBe(false));
    await act(() => result.current.storeChannelKey(spaceIdToBech32(HEX)!, new Uint8Array(32).fill(1), A.publicKey, 0, 'general'));
    expect(result.current.channelCount).toBe(1);
    expect(result.current.getChannelKeyInfo(HEX)).toMatchObject({ channelId: HEX, channelName: 'general', keyVersion: 0 });
    await expect(result.current.updateChannelKey('04' + '00'.repeat(15), new Uint8Array(32), 1)).rejects.toThrow('Channel key not found');
  });
});

describe('operation hooks', () => {
  it('refuse without a connection before anything is mined or sent', async () => {
    conn.connected = false;
    const { result } = renderHook(() => useCreatePrivateSpace({ keys, logger: quiet }), { wrapper: profileWrapper('chat') });
    let created: unknown = 'unset';
    await act(async () => {
      created = await result.current.createSpace('x', A);
    });
    expect(created).toBeNull();
    expect(result.current.error).toBe('Not connected');
    expect(node.calls).toEqual([]);
  });

  it('a kick stores the rotated key; a member whose box fails is named', async () => {
    await keys.load();
    await keys.store(HEX, new Uint8Array(32).fill(7), B.publicKey, 2, 'team');
    node.handlers.kick_member = (p) => ({ success: true, key_version: p.key_version });
    const { result } = renderHook(() => useKickMember({ keys, logger: quiet }), { wrapper: profileWrapper('chat') });
    await act(async () => {
      await result.current.kick({ spaceId: HEX, member: C.publicKey, members: [A.publicKey, B.publicKey, C.publicKey, 'zz'], currentKeyVersion: 2 }, A);
    });
    const info = keys.getInfo(HEX)!;
    expect(info).toMatchObject({ keyVersion: 3, invitedBy: B.publicKey, spaceName: 'team' });
    expect(info.spaceKey).not.toEqual(new Uint8Array(32).fill(7));
    expect(result.current.error).toContain('could not be shared with: zz...');
  });

  it.each([
    ['refused by the node', () => Promise.reject(new Error('key_version must be 4')), 'key_version must be 4', false],
    ['answered without success', () => ({ success: false }), KICK_FAILED, true],
  ] as const)('a kick %s resolves with its own text and keeps the stored key', async (_, answer, text, unconfirmed) => {
    await keys.load();
    const held = new Uint8Array(32).fill(7);
    await keys.store(HEX, held, B.publicKey, 3, 'team');
    node.handlers.kick_member = answer;
    const { result } = renderHook(() => useKickMember({ keys, logger: quiet }), { wrapper: profileWrapper('chat') });
    let outcome: Awaited<ReturnType<typeof result.current.kick>> | undefined;
    await act(async () => {
      outcome = await result.current.kick({ spaceId: HEX, member: C.publicKey, members: [A.publicKey, C.publicKey], currentKeyVersion: 3 }, A);
    });
    expect(outcome).toEqual({ success: false, error: text, unconfirmed });
    expect(keys.getKey(HEX)).toEqual(held);
  });

  it('a kick in a space without a record stores the new key under the name given', async () => {
    await keys.load();
    node.handlers.kick_member = (p) => ({ success: true, key_version: p.key_version });
    const { result } = renderHook(() => useKickMember({ keys, logger: quiet }), { wrapper: profileWrapper('chat') });
    await act(async () => {
      await result.current.kick({ spaceId: HEX, member: C.publicKey, members: [A.publicKey, C.publicKey], currentKeyVersion: 0, name: 'Crew' }, A);
    });
    expect(keys.getInfo(HEX)).toMatchObject({ keyVersion: 1, invitedBy: A.publicKey, spaceName: 'Crew' });
  });

  it('the key to seal with: a newer listed version is adopted first; one whose box does not open is refused', async () => {
    await keys.load();
    const old = new Uint8Array(32).fill(1);
    await keys.store(HEX, old, A.publicKey, 0, 'Crew');
    const rotated = new Uint8Array(32).fill(2);
    const box = bytesToHex(encryptSpaceKeyForRecipient(rotated, ed25519PublicToX25519(readHexBytes(B.publicKey, 32)!), deriveX25519Keys(A.seed).secretKey));
    const listing = (version: number, boxHex: string) => () => ({
      spaces: [{ space_id: HEX, space_id_bech32: spaceIdToBech32(HEX), role: 'member', joined_at: 1, member_count: 2, key_version: version, encrypted_space_key: boxHex, inviter: A.publicKey }],
    });
    node.handlers.get_my_private_spaces = listing(0, box);
    expect(await currentSpaceKey(rpc as never, B.publicKey, HEX, { keys, seed: B.seed }, quiet)).toEqual({ key: old, keyVersion: 0 });
    node.handlers.get_my_private_spaces = listing(1, box);
    expect(await currentSpaceKey(rpc as never, B.publicKey, spaceIdToBech32(HEX)!, { keys, seed: B.seed }, quiet)).toEqual({ key: rotated, keyVersion: 1 });
    // The old key stays for what was written under it.
    expect(keys.getKeys(HEX)).toEqual([rotated, old]);
    // A version 2 whose box was sealed for someone else: nothing is sealed with version 1.
    node.handlers.get_my_private_spaces = listing(2, box.replace(/^../, 'ff'));
    expect(await currentSpaceKey(rpc as never, B.publicKey, HEX, { keys, seed: B.seed }, quiet)).toEqual({ refused: 'superseded' });
    node.handlers.get_my_private_spaces = () => ({ spaces: [] });
    expect(await currentSpaceKey(rpc as never, B.publicKey, HEX, { keys, seed: B.seed }, quiet)).toEqual({ refused: 'not-member' });
  });

  it('the key to seal with while the listing cannot be read: the held one unless a newer version was listed before, which is read once more', async () => {
    await keys.load();
    const old = new Uint8Array(32).fill(1);
    await keys.store(HEX, old, A.publicKey, 0, 'Crew');
    const listing = (version: number) => () => ({
      spaces: [{ space_id: HEX, space_id_bech32: spaceIdToBech32(HEX), role: 'member', joined_at: 1, member_count: 2, key_version: version, encrypted_space_key: 'ff'.repeat(72), inviter: A.publicKey }],
    });
    const down = () => {
      throw new Error('node down');
    };
    const reads = () => node.calls.filter((m) => m === 'get_my_private_spaces').length;
    node.handlers.get_my_private_spaces = down;
    expect(await currentSpaceKey(rpc as never, B.publicKey, HEX, { keys, seed: B.seed }, quiet)).toEqual({ key: old, keyVersion: 0 });
    node.handlers.get_my_private_spaces = listing(0);
    await currentSpaceKey(rpc as never, B.publicKey, HEX, { keys, seed: B.seed }, quiet);
    node.handlers.get_my_private_spaces = down;
    expect(await currentSpaceKey(rpc as never, B.publicKey, HEX, { keys, seed: B.seed }, quiet)).toEqual({ key: old, keyVersion: 0 });
    // Version 1 was listed (a kick), its box not opened here: the old key is the removed member's too.
    node.handlers.get_my_private_spaces = listing(1);
    expect(await currentSpaceKey(rpc as never, B.publicKey, HEX, { keys, seed: B.seed }, quiet)).toEqual({ refused: 'superseded' });
    node.handlers.get_my_private_spaces = down;
    const before = reads();
    expect(await currentSpaceKey(rpc as never, B.publicKey, HEX, { keys, seed: B.seed }, quiet)).toEqual({ refused: 'unconfirmed' });
    expect(reads() - before).toBe(2);
    // The second read answers: the listing settles it as before.
    let first = true;
    node.handlers.get_my_private_spaces = () => (first ? ((first = false), down()) : listing(0)());
    expect(await currentSpaceKey(rpc as never, B.publicKey, HEX, { keys, seed: B.seed }, quiet)).toEqual({ key: old, keyVersion: 0 });
  });

  it('a member behind the listing adopts the rotated key, keeping the name the old key opens; the id set answers both forms', async () => {
    await keys.load();
    const old = new Uint8Array(32).fill(1);
    await keys.store(HEX, old, A.publicKey, 0);
    const sealedName = bytesToHex(await encryptSpaceName('Crew', old));
    const rotated = new Uint8Array(32).fill(2);
    const box = bytesToHex(
      encryptSpaceKeyForRecipient(rotated, ed25519PublicToX25519(readHexBytes(B.publicKey, 32)!), deriveX25519Keys(A.seed).secretKey),
    );
    node.handlers.get_my_private_spaces = () => ({
      spaces: [
        {
          space_id: HEX,
          space_id_bech32: spaceIdToBech32(HEX),
          encrypted_name: sealedName,
          role: 'owner?',
          joined_at: 1,
          member_count: 2,
          key_version: 1,
          encrypted_space_key: box,
          inviter: A.publicKey,
        },
      ],
    });
    const adoption = { keys, seed: B.seed };
    const { result } = renderHook(() => ({
      spaces: usePrivateSpaces(B.publicKey, { adoptRotatedKeys: adoption, logger: quiet }),
      ids: usePrivateSpaceIds(B.publicKey),
    }), { wrapper: profileWrapper('chat') });
    await waitFor(() => expect(result.current.spaces.spaces).toHaveLength(1));
    expect(result.current.spaces.spaces[0].role).toBe('member');
    expect(keys.getInfo(HEX)).toMatchObject({ keyVersion: 1, spaceName: 'Crew' });
    expect(keys.getKey(HEX)).toEqual(rotated);
    await waitFor(() => expect(result.current.ids.isPrivateSpace(spaceIdToBech32(HEX)!)).toBe(true));
    expect(result.current.ids.isPrivateSpace(HEX.toUpperCase())).toBe(true);
  });
});

describe('the private-space list', () => {
  it('a refused read is logged and held as the error', async () => {
    node.handlers.get_my_private_spaces = () => {
      throw new Error('RPC Error -32603: store busy');
    };
    const logger = { error: vi.fn(), warn: vi.fn() };
    const { result } = renderHook(() => usePrivateSpaces(A.publicKey, { logger }), { wrapper: profileWrapper('feed') });
    await waitFor(() => expect(result.current.error).toBe('RPC Error -32603: store busy'));
    expect(logger.error).toHaveBeenCalledWith('[PrivateSpaces] Failed to fetch:', 'RPC Error -32603: store busy');
  });
});
