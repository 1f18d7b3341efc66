// The submitting operations against the real stand-in node, with the node's
// identity (sign_message) and a browser identity sponsored through the
// market: what the node accepts, and its refusals as the caller sees them.
import { ed25519 } from '@noble/curves/ed25519.js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import {
  nodeActor,
  createSpaceAsNode,
  seedActor,
  sponsorThroughMarket,
  type NodeActor,
  type SeedActor,
} from '../testing/actions';
import { startQn, type RunningNode } from '../testing/qn';
import { ActionType, computePow, createChallenge, getConfig, getDifficulty, solutionToRpcParams } from '../pow/actionPow';
import { readHexBytes, utf8Bytes } from '../shared/encoding';
import {
  postContent,
  sendCounterAttestation,
  sendEngagement,
  sendPost,
  sendReply,
  sendSpamReport,
  type ActionRpc,
  type ActionSigner,
} from './signedActions';
import { CLIENT_PROFILES } from '../testing/clientProfiles';

let qn: RunningNode;
let node: NodeActor;
let browser: SeedActor;
let spaceId: string;

beforeAll(async () => {
  qn = await startQn();
  node = await nodeActor(qn);
  spaceId = await createSpaceAsNode(node, 'signed actions');
  browser = seedActor('5e'.repeat(32));
  await sponsorThroughMarket(node, browser);
});
afterAll(() => qn?.stop());

const forum = CLIENT_PROFILES.forum.signedActions!;
const feed = CLIENT_PROFILES.feed.signedActions!;
const chat = CLIENT_PROFILES.chat.signedActions!;

async function mine(type: ActionType, text: string, author: string) {
  const challenge = await createChallenge(type, utf8Bytes(text), readHexBytes(author, 32)!, getDifficulty(type));
  return solutionToRpcParams(await computePow(challenge, getConfig()));
}

/** Counts what reaches the node. */
function counting(rpc: ActionRpc): ActionRpc & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    call: ((method: string, params?: Record<string, unknown>) => {
      calls.push(method);
      return (rpc.call as (m: string, p?: Record<string, unknown>) => Promise<unknown>)(method, params);
    }) as ActionRpc['call'],
  };
}

describe('accepted by the node', () => {
  it.each([
    ['node identity through sign_message', () => ({ key: node.publicKey, signer: node.signer })],
    ['browser identity sponsored through the market', () => ({ key: browser.publicKey, signer: browser.signer })],
  ])('%s: post, reply, engagement with and without a reaction', async (_name, who) => {
    const { key, signer } = who();
    const title = `Hello from ${key.slice(0, 8)}`;
    const body = 'A body with ü and a line\nbreak';
    const postProof = await mine(ActionType.Post, postContent(title, body), key);
    const postId = await sendPost(node.rpc, { spaceId, title, body, authorPublicKey: key, signer, proof: postProof }, feed);
    expect(postId).toMatch(/^sha256:[0-9a-f]{64}$/);
    const stored = await node.rpc.call('get_content', { content_id: postId });
    expect(stored).toMatchObject({ body: `${title}\n\n${body}`, author_id: key });

    const replyBody = 'a reply';
    const replyProof = await mine(ActionType.Reply, replyBody, key);
    const replyId = await sendReply(node.rpc, { parentId: postId, body: replyBody, authorPublicKey: key, signer, proof: replyProof }, chat);
    expect(replyId).toMatch(/^sha256:/);

    expect(await sendEngagement(node.rpc, { contentId: postId, engagerPublicKey: key, signer, reaction: 2 }, forum)).toBe(true);
    expect(await sendEngagement(node.rpc, { contentId: replyId, engagerPublicKey: key, signer }, feed)).toBe(true);
    const reactions = await node.rpc.call('get_reactions', {
      content_id: postId,
    });
    expect(reactions.reactions).toEqual([expect.objectContaining({ reaction_type: 2, count: 1 })]);
  });

  it('a private body carries the private flag the node checks the record with', async () => {
    // Two bodies: the same record signed twice in one second is one signature, a replay.
    for (const [options, body] of [
      [forum, '[PRIVATE:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]'],
      [feed, '[PRIVATE:v1:BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB]'],
    ] as const) {
      const proof = await mine(ActionType.Post, postContent('', body), browser.publicKey);
      const id = await sendPost(
        node.rpc,
        { spaceId, title: '', body, authorPublicKey: browser.publicKey, signer: browser.signer, proof },
        options,
      );
      expect(id).toMatch(/^sha256:/);
    }
  });

  it('a repeated spam report stands as success; counter-attestations in the forum and the feed form', async () => {
    const proof = await mine(ActionType.Post, postContent('spam?', 'buy'), node.publicKey);
    const postId = await sendPost(
      node.rpc,
      { spaceId, title: 'spam?', body: 'buy', authorPublicKey: node.publicKey, signer: node.signer, proof },
      forum,
    );
    const report = { contentId: postId, reason: 'Advertising', attesterPublicKey: browser.publicKey, signer: browser.signer };
    expect(await sendSpamReport(node.rpc, report, feed)).toEqual({ success: true, thresholdReached: false });
    expect(await sendSpamReport(node.rpc, report, feed)).toEqual({ success: true, thresholdReached: false });
    expect(await sendCounterAttestation(node.rpc, { contentId: postId, attesterPublicKey: node.publicKey, signer: node.signer }, forum)).toEqual({
      success: true,
      thresholdReached: false,
    });
    expect(
      await sendCounterAttestation(node.rpc, { contentId: postId, attesterPublicKey: browser.publicKey, signer: browser.signer }, feed),
    ).toEqual({ success: true, thresholdReached: true });
    const status = await node.rpc.call('get_spam_status', { content_id: postId });
    expect(status).toMatchObject({ attestation_count: 1, counter_count: 2, reasons: ['advertising'] });
  });
});

describe('refusals', () => {
  const stranger = seedActor('77'.repeat(32));
  const otherKeySigner: ActionSigner = { sign: async (m) => ed25519.sign(m, readHexBytes('99'.repeat(32), 32)!) };

  it.each([
    ['a proof that falls short', 'tamper', browser, /^RPC Error -32602: .*proof of work/i],
    ['a signature by another key', 'other-signer', browser, /^RPC Error -32602: invalid signature/],
    ['an identity without a sponsor', 'none', stranger, /^RPC Error -32010: Identity is not sponsored/],
  ] as const)('%s reaches the caller with the node text', async (_name, fault, actorRef, message) => {
    const actor = actorRef === stranger ? stranger : browser;
    const proof = await mine(ActionType.Post, postContent('t', 'b'), actor.publicKey);
    if (fault === 'tamper') proof.pow_hash = '00'.repeat(32);
    const signer = fault === 'other-signer' ? otherKeySigner : actor.signer;
    await expect(
      sendPost(node.rpc, { spaceId, title: 't', body: 'b', authorPublicKey: actor.publicKey, signer, proof }, feed),
    ).rejects.toThrow(message);
  });

  it('a signer that yields nothing ends with the client text and sends nothing', async () => {
    const rpc = counting(node.rpc);
    const none: ActionSigner = { sign: async () => null };
    const proof = await mine(ActionType.Reply, 'r', browser.publicKey);
    const key = browser.publicKey;
    const contentId = 'sha256:' + '00'.repeat(32);
    const cases: [() => Promise<unknown>, string][] = [
      [() => sendPost(rpc, { spaceId, title: 't', body: 'r', authorPublicKey: key, signer: none, proof }, chat), 'Failed to sign post'],
      [() => sendReply(rpc, { parentId: contentId, body: 'r', authorPublicKey: key, signer: none, proof }, feed), 'Failed to sign reply'],
      [() => sendEngagement(rpc, { contentId, engagerPublicKey: key, signer: none }, chat), 'Failed to sign engagement'],
      [() => sendSpamReport(rpc, { contentId, reason: 'repetitive', attesterPublicKey: key, signer: none }, feed), 'Failed to sign spam report'],
      [() => sendCounterAttestation(rpc, { contentId, attesterPublicKey: key, signer: none }, feed), 'Failed to sign counter attestation'],
      [() => sendCounterAttestation(rpc, { contentId, attesterPublicKey: key, signer: none }, forum), 'Failed to sign message'],
    ];
    for (const [run, text] of cases) await expect(run()).rejects.toThrow(text);
    const throwing: ActionSigner = {
      sign: async () => {
        throw new Error('the key is locked');
      },
    };
    await expect(sendEngagement(rpc, { contentId, engagerPublicKey: key, signer: throwing }, forum)).rejects.toThrow('the key is locked');
    expect(rpc.calls).toEqual([]);
  });
});
