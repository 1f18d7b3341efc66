// Invite links through the real stand-in: a link created by the node
// identity, redeemed by a browser identity with its own key pair, which
// then introduces itself to the sponsor with a direct-message request.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { nodeActor, seedActor, type NodeActor } from '../testing/actions';
import { startQn, type RunningNode } from '../testing/qn';
import { initWasmForNode } from '../testing/wasm-node';
import { bytesToHex } from '../shared/encoding';
import { decodeInviteToken, encodeInviteToken } from './invite';
import { getDMSpaceId } from '../dm/dm';
import type { DmSpaceKeyRecord } from '../dm/dm';
import {
  INVITE_NODE_UNREACHABLE_TEXT,
  InviteSponsorMismatchError,
  createInviteLink,
  inviteRedemptionErrorText,
  redeemInviteWithKey,
  REDEMPTION_STATUS,
  type RedemptionSteps,
} from './inviteLinks';
import type { NodeCall } from '../rpc/nodeMethods';
import { initRpc } from '../rpc/rpc';
import { RpcError } from '../rpc/rpcError';
import { getSponsorshipInfo } from './sponsorship';

let qn: RunningNode;
let node: NodeActor;

beforeAll(async () => {
  await initWasmForNode();
  qn = await startQn();
  node = await nodeActor(qn);
});
afterAll(() => qn?.stop());

/** The steps of a redemption that records what it was told and what it called. */
function recorder(seedHex: string, call: NodeCall = (m, ...p) => node.rpc.call(m, ...p)) {
  const actor = seedActor(seedHex);
  const calls: string[] = [];
  const statuses: string[] = [];
  const stored: DmSpaceKeyRecord[] = [];
  const steps: RedemptionSteps = {
    rpc: {
      call: ((method: string, params: unknown) => {
        calls.push(method);
        return call(method as never, params as never);
      }) as NodeCall,
    },
    seed: bytesToHex(actor.seed),
    publicKey: actor.publicKey,
    onStatus: (s) => statuses.push(s),
    sendIntroduction: async (params) => {
      calls.push('request_dm');
      const result = await node.rpc.call('request_dm', { ...params });
      return result.request_hash ?? null;
    },
    storeSpaceKey: async (record) => {
      stored.push(record);
    },
  };
  return { actor, calls, statuses, stored, steps };
}

describe('invite links', () => {
  it('a link redeemed by a new identity sponsors it and leaves the sponsor a request', async () => {
    const sponsor = { publicKey: node.publicKey, signer: node.signer };
    const created = await createInviteLink(node.rpc, sponsor, 2);
    expect(created.url).toBe(`https://korvalent.org/i/#${created.token}`);
    const invite = decodeInviteToken(created.token);
    // Made on this regtest node, the link says so.
    expect(invite).toEqual({ v: 1, offer_id: created.offerId, sponsor: node.publicKey, net: 'regtest' });
    const offer = await node.rpc.call('get_sponsorship_offer', { offer_id: created.offerId, caller_pubkey: null });
    expect(offer).toMatchObject({ offer_type: 'probationary', slots_total: 2, requirements: { min_pow_difficulty: 8, application_required: false } });

    const newcomer = recorder('c3'.repeat(32));
    const outcome = await redeemInviteWithKey(invite, newcomer.steps);
    expect(outcome).toEqual({ status: 'approved', dmSent: true });
    expect(newcomer.statuses).toEqual([
      REDEMPTION_STATUS.checking,
      REDEMPTION_STATUS.mining,
      REDEMPTION_STATUS.redeeming,
      REDEMPTION_STATUS.introducing,
    ]);
    expect((await getSponsorshipInfo(node.rpc, newcomer.actor.publicKey)).is_sponsored).toBe(true);

    // The sponsor finds the introduction waiting, and the newcomer holds its key.
    const pending = await node.rpc.call('get_pending_dm_requests', { user_id: node.publicKey });
    expect(pending.requests.map((r) => r.requester)).toContain(newcomer.actor.publicKey);
    expect(newcomer.stored).toHaveLength(1);
    expect(newcomer.stored[0]).toMatchObject({
      spaceId: getDMSpaceId(newcomer.actor.publicKey, node.publicKey),
      inviter: newcomer.actor.publicKey,
      keyVersion: 0,
    });
    expect(newcomer.stored[0]!.name).toMatch(/^\w{6}\.\.\.\w{4} <> \w{6}\.\.\.\w{4}$/);
  });

  it('a token naming another sponsor than its offer is refused before any work', async () => {
    // Two offers alike in one second are one record: this one differs in its uses.
    const created = await createInviteLink(node.rpc, { publicKey: node.publicKey, signer: node.signer }, 4);
    const forged = decodeInviteToken(
      encodeInviteToken({ offer_id: created.offerId, sponsor: seedActor('d4'.repeat(32)).publicKey, net: 'testnet' }),
    );
    const newcomer = recorder('e5'.repeat(32));
    const failure = await redeemInviteWithKey(forged, newcomer.steps).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(InviteSponsorMismatchError);
    expect(inviteRedemptionErrorText(failure)).toMatch(/doesn't match its offer/);
    expect(newcomer.calls).toEqual(['get_sponsorship_offer']);
    expect(newcomer.statuses).toEqual([REDEMPTION_STATUS.checking]);
    expect(newcomer.stored).toEqual([]);
    expect((await getSponsorshipInfo(node.rpc, newcomer.actor.publicKey)).is_sponsored).toBe(false);
  });

  it('used-up and missing offers end in their friendly texts; expired ones before mining', async () => {
    const created = await createInviteLink(node.rpc, { publicKey: node.publicKey, signer: node.signer }, 1);
    const invite = decodeInviteToken(created.token);
    await redeemInviteWithKey(invite, recorder('f6'.repeat(32)).steps);
    const late = recorder('a7'.repeat(32));
    const used = await redeemInviteWithKey(invite, late.steps).catch((e: unknown) => e);
    expect(inviteRedemptionErrorText(used)).toBe('This invite has already been used. Ask your friend to send you a new one.');
    expect(late.statuses).toEqual([REDEMPTION_STATUS.checking]);

    const missing = await redeemInviteWithKey({ ...invite, offer_id: 'ab'.repeat(16) }, recorder('b8'.repeat(32)).steps).catch(
      (e: unknown) => e,
    );
    expect(inviteRedemptionErrorText(missing)).toBe("This invite doesn't seem to exist anymore. Ask your friend to send you a new one.");

    // The stand-in cannot age an offer; its answer is replayed a day later.
    const offer = await node.rpc.call('get_sponsorship_offer', { offer_id: invite.offer_id, caller_pubkey: null });
    const aged = recorder('c9'.repeat(32), (async (method: string, params: unknown) =>
      method === 'get_sponsorship_offer'
        ? { ...offer, slots_remaining: 1, expires_at: Math.floor(Date.now() / 1000) - 60 }
        : node.rpc.call(method as never, params as never)) as NodeCall);
    const expired = await redeemInviteWithKey(invite, aged.steps).catch((e: unknown) => e);
    expect(inviteRedemptionErrorText(expired)).toBe('This invite has expired. Ask your friend to send you a new one.');
    expect(aged.calls).toEqual(['get_sponsorship_offer']);
  });

  it('reads raw failures as the friendly texts, first match first', () => {
    const table: Array<[unknown, RegExp]> = [
      [new Error('RPC Error -32602: offer expired'), /has expired/],
      [new Error('Offer is full'), /already been used/],
      [new Error('already claimed by you'), /already been used/],
      [new Error('RPC Error -32004: Offer not found'), /doesn't seem to exist/],
      [new RpcError('Request timed out after 30000 ms', { kind: 'timeout' }), /Can't reach your Korvalent node/],
      [new Error('expired and full'), /has expired/],
      [new Error('Invalid signature'), /^Something went wrong redeeming your invite: Invalid signature$/],
    ];
    for (const [raw, text] of table) expect(inviteRedemptionErrorText(raw), String(raw)).toMatch(text);
  });

  it('says the node cannot be reached when it stops before the redemption', async () => {
    const stopped = await startQn();
    const gone = initRpc({ endpoint: stopped.endpoint, authHeader: stopped.authHeader });
    await stopped.stop();
    const newcomer = recorder('d4'.repeat(32), (method, ...params) => gone.call(method, ...params));
    const invite = { v: 1, offer_id: 'cd'.repeat(16), sponsor: node.publicKey, net: 'testnet' };
    const failure = await redeemInviteWithKey(invite, newcomer.steps).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(RpcError);
    expect(inviteRedemptionErrorText(failure)).toBe(INVITE_NODE_UNREACHABLE_TEXT);
  }, 60_000);
});
