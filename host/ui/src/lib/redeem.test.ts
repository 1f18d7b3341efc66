import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { createOffer, localSigner, nodeSigner, startNode, type Signer, type TestNode } from '../testing/qnNode';
import type { InvitePayload } from './invite';
import { nodeCaller, type NodeCall } from './nodeRpc';
import {
  redeemInvite,
  redemptionErrorText,
  shortSponsor,
  SPONSOR_MISMATCH_TEXT,
  SponsorMismatchError,
} from './redeem';

const REACH = "Can't reach your Korvalent node right now. Make sure it's running, then try again.";
const USED = 'This invite has already been used. Ask your friend to send you a new one.';
const ALREADY = "You're already part of Korvalent on this network — no invite needed.";
const EXPIRED = 'This invite has expired. Ask your friend to send you a new one.';
const GONE = "This invite doesn't seem to exist anymore. Ask your friend to send you a new one.";

describe('redemptionErrorText', () => {
  it.each([
    ['Identity is already sponsored', ALREADY],
    ['offer expired', EXPIRED],
    ['Offer expired', EXPIRED],
    ['no slots remaining', USED],
    ['Offer already claimed by this identity', USED],
    ['Invite already used', USED],
    ['the offer is full', USED],
    ['Offer not found', GONE],
    ['unknown offer', GONE],
    ['node not connected', REACH],
    ['node returned HTTP 500', REACH],
    ['TypeError: Failed to fetch', REACH],
    ['Load failed', REACH],
    ['connect ECONNREFUSED 127.0.0.1:1', REACH],
    ['request timeout', REACH],
    ['network down', REACH],
    // First match wins: an expired offer that was also full reads as expired.
    ['expired and full', EXPIRED],
    ['PoW mining exhausted max attempts', 'Something went wrong redeeming your invite: PoW mining exhausted max attempts'],
  ])('%s', (message, text) => {
    expect(redemptionErrorText(new Error(message))).toBe(text);
  });

  it('words a sponsor mismatch with its own sentence', () => {
    expect(redemptionErrorText(new SponsorMismatchError())).toBe(SPONSOR_MISMATCH_TEXT);
  });
});

describe('shortSponsor', () => {
  it.each([
    ['  abcdefghijklmn  ', 'abcdefghijklmn'],
    ['abcdefghijklmno', 'abcdefgh…jklmno'],
  ])('%j', (sponsor, shown) => expect(shortSponsor(sponsor)).toBe(shown));
});

describe('node call', () => {
  let server: Server;
  let reply: { status: number; body: string };
  let seen: { headers: Record<string, unknown>; body: string } | null = null;
  let endpoint = '';

  beforeAll(async () => {
    server = createServer((req, res) => {
      let body = '';
      req.on('data', (d: Buffer) => (body += d.toString()));
      req.on('end', () => {
        seen = { headers: req.headers, body };
        res.writeHead(reply.status, { 'Content-Type': 'application/json' });
        res.end(reply.body);
      });
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', () => r()));
    endpoint = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((r) => server.close(() => r())));

  it('posts a JSON-RPC request with the credential', async () => {
    reply = { status: 200, body: '{"jsonrpc":"2.0","id":1,"result":{"ok":true}}' };
    await expect(nodeCaller(endpoint, 'Basic abc')('get_identity_info', {})).resolves.toEqual({ ok: true });
    expect(seen?.body).toBe('{"jsonrpc":"2.0","id":1,"method":"get_identity_info","params":{}}');
    expect(seen?.headers).toMatchObject({ authorization: 'Basic abc', 'content-type': 'application/json' });
  });

  it.each([
    [500, '{}', 'node returned HTTP 500'],
    [200, '{"error":{"code":-32001,"message":"Offer not found"}}', 'Offer not found'],
    [200, '{"error":{"code":-32000,"message":""}}', 'RPC error -32000'],
    [200, '{"error":{}}', 'RPC error '],
  ])('fails on HTTP %i %s', async (status, body, message) => {
    reply = { status, body };
    await expect(nodeCaller(endpoint, 'Basic abc')('x', {})).rejects.toThrow(new Error(message));
  });

  it('passes a body that is no JSON through as the failure', async () => {
    reply = { status: 200, body: 'not json' };
    await expect(nodeCaller(endpoint, 'Basic abc')('x', {})).rejects.toThrow(SyntaxError);
  });
});

// Records the methods a redemption calls; `fail` makes one of them fail.
function recording(call: NodeCall, fail?: string) {
  const methods: string[] = [];
  const params: Record<string, Record<string, unknown>> = {};
  const wrapped: NodeCall = (method, p) => {
    methods.push(method);
    params[method] = p;
    if (method === fail) return Promise.reject(new Error(`${method} refused`));
    return call(method, p);
  };
  return { call: wrapped, methods, params };
}

async function redeem(invite: InvitePayload, call: NodeCall) {
  const progress: string[] = [];
  const outcome = await redeemInvite(invite, call, (t) => progress.push(t));
  return { outcome, progress };
}

const invite = (offerId: string, sponsor: Signer | string): InvitePayload => ({
  v: 1,
  offer_id: offerId,
  sponsor: typeof sponsor === 'string' ? sponsor : sponsor.publicKey,
  net: 'testnet',
});

describe('redemption against the stand-in node (testnet, the sponsor is genesis)', () => {
  const sponsor = localSigner();
  let node: TestNode;

  beforeAll(async () => {
    node = await startNode('testnet', ['--genesis', sponsor.publicKey]);
  });
  afterAll(() => node?.stop());

  // The cases run in order: the node's identity is sponsored by the approved one.
  it('refuses an invite whose sponsor is not the offer sponsor, before any claim', async () => {
    const offer = await createOffer(node, sponsor);
    const r = recording(node.call);
    await expect(redeemInvite(invite(offer, localSigner()), r.call, () => {})).rejects.toBeInstanceOf(
      SponsorMismatchError,
    );
    expect(r.methods).toEqual(['get_identity_info', 'get_sponsorship_offer']);
  });

  it('words an unknown offer', async () => {
    const error = await redeemInvite(invite('00'.repeat(16), sponsor), node.call, () => {}).catch((e: unknown) => e);
    expect(redemptionErrorText(error)).toBe(GONE);
  });

  it('ends pending when the offer needs the sponsor to approve, with no DM request', async () => {
    const offer = await createOffer(node, sponsor, { autoApprove: false });
    const r = recording(node.call);
    const { outcome } = await redeem(invite(offer, sponsor), r.call);
    expect(outcome).toEqual({ status: 'pending', dmSent: false, sponsor: sponsor.publicKey });
    expect(r.methods).not.toContain('request_dm');
  });

  it('claims an approving offer and sends the sponsor a DM request', async () => {
    const offer = await createOffer(node, sponsor);
    const r = recording(node.call);
    const { outcome, progress } = await redeem(invite(offer, sponsor), r.call);
    expect(outcome).toEqual({ status: 'approved', dmSent: true, sponsor: sponsor.publicKey });
    expect(progress).toEqual([
      'Checking your invite...',
      'Doing a little math to prove you are human...',
      'Redeeming your invite...',
      'Setting up a chat with your friend...',
    ]);
    expect(Object.keys(r.params.claim_sponsorship_offer)).toEqual([
      'offer_id',
      'claimant_pubkey',
      'pow_nonce',
      'pow_difficulty',
      'pow_nonce_space',
      'pow_hash',
      'signature',
      'timestamp',
    ]);
    expect(r.params.claim_sponsorship_offer.pow_difficulty).toBe(8);
    const info = (await node.call('get_sponsorship_info', { identity_pubkey: node.publicKey })) as Record<string, unknown>;
    expect(info).toMatchObject({ is_sponsored: true, sponsor_pubkey: sponsor.publicKey });

    // The one slot is gone now.
    const again = await redeemInvite(invite(offer, sponsor), node.call, () => {}).catch((e: unknown) => e);
    expect(redemptionErrorText(again)).toBe(USED);
  });

  it('ends approved without the DM when the DM request fails', async () => {
    // The stand-in refuses request_dm only for requesters it does not know as
    // sponsored, which an approved claim rules out; so the call fails here.
    const other = await startNode('testnet', ['--genesis', sponsor.publicKey]);
    try {
      const offer = await createOffer(other, sponsor);
      const r = recording(other.call, 'request_dm');
      const { outcome } = await redeem(invite(offer, sponsor), r.call);
      expect(outcome).toEqual({ status: 'approved', dmSent: false, sponsor: sponsor.publicKey });
    } finally {
      await other.stop();
    }
  });

  it('claims nothing for an identity that is sponsored already', async () => {
    const offer = await createOffer(node, sponsor, { slots: 2 });
    const r = recording(node.call);
    const outcome = await redeemInvite(invite(offer, sponsor), r.call, () => {});
    expect(outcome).toEqual({ status: 'already', dmSent: false, sponsor: sponsor.publicKey });
    expect(r.methods).toEqual(['get_identity_info', 'get_sponsorship_offer', 'get_sponsorship_info']);
  });
});

describe('redemption against the stand-in node (regtest)', () => {
  it('fails an offer that has expired by the page clock before solving any puzzle', async () => {
    const clock = Math.floor(Date.now() / 1000) - 3 * 86_400;
    const node = await startNode('regtest', ['--clock', String(clock)]);
    try {
      const offer = await createOffer(node, nodeSigner(node), { timestamp: clock, expiresDays: 1 });
      const r = recording(node.call);
      const error = await redeemInvite(invite(offer, node.publicKey), r.call, () => {}).catch((e: unknown) => e);
      expect((error as Error).message).toBe('offer expired');
      expect(redemptionErrorText(error)).toBe(EXPIRED);
      expect(r.methods).toEqual(['get_identity_info', 'get_sponsorship_offer']);
    } finally {
      await node.stop();
    }
  });
});

describe('redemption with a node call stubbed', () => {
  // The stand-in refuses offers below 8 bits, so an offer asking for none
  // comes from a stub here.
  it('solves an offer without a minimum at difficulty 1', async () => {
    const key = 'cd'.repeat(32);
    const sent: Record<string, Record<string, unknown>> = {};
    const call: NodeCall = async (method, params) => {
      sent[method] = params;
      if (method === 'get_identity_info') return { has_identity: true, public_key: key };
      if (method === 'get_sponsorship_offer') {
        return { sponsor_pubkey: 'AB'.repeat(32), expires_at: 4e9, slots_remaining: 1, requirements: { min_pow_difficulty: 0 } };
      }
      if (method === 'sign_message') return { signature: 'ee'.repeat(64) };
      return { status: 'approved' };
    };
    const { outcome } = await redeem(invite('11'.repeat(16), 'ab'.repeat(32)), call);
    expect(outcome.status).toBe('approved');
    expect(sent.claim_sponsorship_offer).toMatchObject({ pow_difficulty: 1, claimant_pubkey: key });
    expect(Number.parseInt(String(sent.claim_sponsorship_offer.pow_hash).slice(0, 1), 16)).toBeLessThan(8);
    expect(sent.request_dm).toMatchObject({ requester: key, recipient: 'ab'.repeat(32), pow_difficulty: 1 });
  });

  it.each([
    [{ has_identity: false, public_key: 'cd'.repeat(32) }],
    [{ has_identity: true }],
  ])('fails with "node not connected" for %j', async (info) => {
    const call: NodeCall = async () => info;
    await expect(redeemInvite(invite('11'.repeat(16), 'ab'.repeat(32)), call, () => {})).rejects.toThrow(
      'node not connected',
    );
  });
});
