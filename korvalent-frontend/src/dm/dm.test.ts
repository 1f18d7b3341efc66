// Direct-message ids and names, and the request, acceptance and decline
// against the real stand-in node with browser identities.
import { createHash } from 'node:crypto';

import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

import type { NodeCall } from '../rpc/nodeMethods';
import { seedActor, nodeActor, sponsorThroughMarket, type NodeActor, type SeedActor } from '../testing/actions';
import { startQn, type RunningNode } from '../testing/qn';
import { initWasmForNode } from '../testing/wasm-node';
import {
  DM_KEY_SHARE_UNREADABLE,
  DM_TO_SELF,
  acceptDm,
  declineDm,
  getDMSpaceId,
  getDMSpaceName,
  prepareDmRequest,
  requestDm,
  truncateKey,
  type DmIdentity,
} from './dm';
import { initRpc, type KorvalentRpc } from '../rpc/rpc';
import { ActionType, computePow, createChallenge, getConfig, getDifficulty, solutionToRpcParams } from '../pow/actionPow';
import { bytesToHex, utf8Bytes } from '../shared/encoding';
import { postContent, sendPost } from '../signing/signedActions';
import { decryptSpaceKey, deriveX25519Keys, ed25519PublicToX25519, hexToBytes as keyHex } from '../encryption/x25519';
import { CLIENT_PROFILES } from '../testing/clientProfiles';

const A = 'AB'.repeat(32);
const B = '0c'.repeat(32);

describe('direct-message ids', () => {
  it('is symmetric and case-blind, of class 03 over SHA-256 of the sorted keys', () => {
    const id = getDMSpaceId(A, B);
    expect(getDMSpaceId(B, A)).toBe(id);
    expect(getDMSpaceId(A.toLowerCase(), B.toUpperCase())).toBe(id);
    const digest = createHash('sha256').update(`dm:v1:${B}:${A.toLowerCase()}`).digest('hex');
    expect(id).toBe('03' + digest.slice(0, 30));
  });

  it.each([
    ['', ''],
    ['abcdefghijkl', 'abcdefghijkl'],
    ['abcdefghijklm', 'abcdef...jklm'],
    ['0c'.repeat(32), '0c0c0c...0c0c'],
  ])('truncateKey(%j) is %j', (key, short) => expect(truncateKey(key)).toBe(short));

  it('names the space own key first', () => {
    expect(getDMSpaceName(A, 'short')).toBe('ABABAB...ABAB <> short');
    expect(truncateKey('0c'.repeat(32))).toHaveLength(13);
  });

  it('refuses a request to oneself, in whatever case the key is written, before signing or mining', async () => {
    const me = seedActor('5e'.repeat(32));
    const sign = vi.fn(me.signer.sign);
    const identity: DmIdentity = { publicKey: me.publicKey, seed: me.seed, sign };
    await expect(prepareDmRequest(identity, ` ${me.publicKey.toUpperCase()} `)).rejects.toThrow(DM_TO_SELF);
    expect(sign).not.toHaveBeenCalled();
  });
});

describe('against qn', () => {
  let qn: RunningNode;
  let node: NodeActor;
  const actors = { alice: seedActor('a1'.repeat(32)), bob: seedActor('b2'.repeat(32)), carol: seedActor('c3'.repeat(32)) };
  const identity = (who: SeedActor): DmIdentity => ({ publicKey: who.publicKey, seed: who.seed, sign: who.signer.sign });
  /** The transport signed by the user's own key, as the feed's in browser mode. */
  const rpcAs = (who: SeedActor): KorvalentRpc => initRpc({ endpoint: qn.endpoint, seed: bytesToHex(who.seed), publicKey: who.publicKey });
  const pending = (who: SeedActor) =>
    rpcAs(who).call(
      'get_pending_dm_requests',
      { user_id: who.publicKey },
    );

  beforeAll(async () => {
    await initWasmForNode();
    qn = await startQn();
    node = await nodeActor(qn);
    await sponsorThroughMarket(node, ...Object.values(actors));
  });
  afterAll(() => qn?.stop());

  it('request, pending list, acceptance: both sides hold one space key and may post in the space', async () => {
    const { alice, bob } = actors;
    const sent = await requestDm(rpcAs(alice), identity(alice), bob.publicKey);
    expect(sent).toMatchObject({
      spaceId: getDMSpaceId(alice.publicKey, bob.publicKey),
      inviter: alice.publicKey,
      keyVersion: 0,
      name: getDMSpaceName(alice.publicKey, bob.publicKey),
      requestHash: expect.stringMatching(/^[0-9a-f]{64}$/),
    });
    const { requests } = await pending(bob);
    expect(requests).toEqual([expect.objectContaining({ requester: alice.publicKey, request_hash: sent.requestHash })]);
    // The share is sealed for bob by alice.
    const opened = decryptSpaceKey(
      keyHex(requests[0].key_share),
      ed25519PublicToX25519(keyHex(alice.publicKey)),
      deriveX25519Keys(bob.seed).secretKey,
    );
    expect(opened).toEqual(sent.spaceKey);

    // Someone else cannot read bob's requests.
    await expect(
      rpcAs(alice).call('get_pending_dm_requests', { user_id: bob.publicKey }),
    ).rejects.toThrow(/-3200[12]/);

    const accepted = await acceptDm(rpcAs(bob), identity(bob), { requester: alice.publicKey, keyShare: requests[0].key_share });
    expect(accepted.spaceKey).toEqual(sent.spaceKey);
    expect(accepted).toMatchObject({ inviter: alice.publicKey, keyVersion: 0, name: getDMSpaceName(bob.publicKey, alice.publicKey) });
    expect(accepted.spaceId).toMatch(/^sp1/);
    expect((await pending(bob)).requests).toEqual([]);
    const body = 'hi alice';
    const challenge = await createChallenge(ActionType.Post, utf8Bytes(postContent('', body)), keyHex(bob.publicKey), getDifficulty(ActionType.Post));
    const proof = solutionToRpcParams(await computePow(challenge, getConfig()));
    const posted = await sendPost(
      rpcAs(bob),
      { spaceId: sent.spaceId, title: '', body, authorPublicKey: bob.publicKey, signer: bob.signer, proof },
      CLIENT_PROFILES.feed.signedActions!,
    );
    expect(posted).toMatch(/^sha256:/);
    // Accepting twice finds nothing pending.
    await expect(
      acceptDm(rpcAs(bob), identity(bob), { requester: alice.publicKey, keyShare: requests[0].key_share }),
    ).rejects.toThrow(/No pending DM request/);
  });

  it('a decline settles the request; a key share sealed for someone else does not open', async () => {
    const { alice, carol, bob } = actors;
    const sent = await requestDm(rpcAs(carol), identity(carol), alice.publicKey);
    const [request] = (await pending(alice)).requests;
    expect(request.requester).toBe(carol.publicKey);
    // Bob holds a share that is not his.
    await expect(acceptDm(rpcAs(bob), identity(bob), { requester: carol.publicKey, keyShare: request.key_share })).rejects.toThrow(
      DM_KEY_SHARE_UNREADABLE,
    );
    await expect(acceptDm(rpcAs(alice), identity(alice), { requester: carol.publicKey, keyShare: 'zz' })).rejects.toThrow(
      DM_KEY_SHARE_UNREADABLE,
    );
    expect(await declineDm(rpcAs(alice), identity(alice), carol.publicKey)).toBe(true);
    expect((await pending(alice)).requests).toEqual([]);
    expect(sent.spaceKey).toHaveLength(32);
  });

  it('a signer that takes ten seconds: the node accepts the challenge mined with the signed time', async () => {
    const { bob, carol } = actors;
    const realNow = Date.now.bind(Date);
    let ahead = 0;
    const clock = vi.spyOn(Date, 'now').mockImplementation(() => realNow() + ahead);
    const slow: DmIdentity = {
      ...identity(bob),
      sign: async (message) => {
        ahead += 10_000;
        return bob.signer.sign(message);
      },
    };
    try {
      const sent = await requestDm(rpcAs(bob), slow, carol.publicKey);
      expect(sent.requestHash).toMatch(/^[0-9a-f]{64}$/);
    } finally {
      clock.mockRestore();
    }
    const [request] = (await pending(carol)).requests;
    expect(request.requester).toBe(bob.publicKey);
    // Stored with the signed time, from before the signer ran.
    expect(request.created_at).toBeLessThanOrEqual(Math.floor(Date.now() / 1000));
  });

  it('a request whose signature is not the requester\'s is refused, and a signer that fails sends nothing', async () => {
    const { alice, bob } = actors;
    const forged: DmIdentity = { ...identity(alice), sign: bob.signer.sign };
    await expect(requestDm(rpcAs(alice), forged, bob.publicKey)).rejects.toThrow(/RPC Error -32602: invalid signature/);
    const calls: string[] = [];
    const counting = { call: (async (method: string) => (calls.push(method), undefined as never)) as NodeCall };
    const silent: DmIdentity = { ...identity(alice), sign: async () => null };
    await expect(requestDm(counting, silent, bob.publicKey)).rejects.toThrow('Failed to sign DM request');
    await expect(declineDm(counting, silent, bob.publicKey)).rejects.toThrow('Failed to sign DM decline');
    expect(calls).toEqual([]);
  });
});
