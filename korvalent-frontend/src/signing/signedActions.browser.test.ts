// Signed actions in headless Chromium against the real stand-in node. The
// page is built without the test difficulty cap, so the browser identity
// mines its post, reply and reaction at the real testnet difficulty (the
// post and the reply through the page's pool of workers); it is
// sponsored first through the market (offer and approval by the node's
// genesis identity, the claim mined and signed on the page). Then the node
// identity acts through sign_message from the same page.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { approveAsNode, createSpaceAsNode, nodeActor, offerAsNode, type NodeActor } from '../testing/actions';
import { startQn, type RunningNode } from '../testing/qn';
import { openRuntimePage, type RuntimeBrowser } from '../testing/runtime-browser';
import { feedProfile } from '../../../clients/feed-client/src/profile';
import { forumProfile } from '../../../clients/forum-client/src/profile';

let qn: RunningNode;
let chromium: RuntimeBrowser;
let page: Page;
let node: NodeActor;
let spaceId: string;

beforeAll(async () => {
  qn = await startQn();
  node = await nodeActor(qn);
  spaceId = await createSpaceAsNode(node, 'browser actions');
  chromium = await openRuntimePage();
  ({ page } = chromium);
});
afterAll(async () => {
  await chromium?.close();
  await qn?.stop();
});

interface Acted {
  postId: string;
  replyId: string;
  engaged: boolean;
  difficulties: number[];
  /** Of the post and the reply, as the pool counted them (the engagement's are not reported). */
  attempts: number;
  ms: number;
}

describe('in Chromium against qn', () => {
  it('a browser identity sponsored through the market posts, replies and reacts at the testnet difficulty', { timeout: 600_000 }, async () => {
    const offerId = await offerAsNode(node);
    // The identity is made and claims on the page; its seed never leaves it.
    const claimant = await page.evaluate(
      async ({ endpoint, offerId }) => {
        const rt = window.__runtime!;
        const seed = crypto.getRandomValues(new Uint8Array(32));
        const kp = rt.getWasm().WasmKeypair.fromSeed(seed);
        const publicKey = rt.bytesToHex(kp.publicKey());
        (window as unknown as { __actor: unknown }).__actor = { publicKey, signer: { sign: async (m: Uint8Array) => kp.sign(m) } };
        const pow = await rt.mineClaimPow(8);
        const timestamp = Math.floor(Date.now() / 1000);
        const record = rt.buildClaimRecord(offerId, publicKey, timestamp, pow.output);
        const rpc = rt.initRpc({ endpoint });
        const claimed = await rpc.call('claim_sponsorship_offer', {
          offer_id: offerId,
          claimant_pubkey: publicKey,
          pow_nonce: pow.nonce,
          pow_difficulty: 8,
          pow_nonce_space: rt.bytesToHex(pow.nonceSpace),
          pow_hash: rt.bytesToHex(pow.output),
          signature: rt.bytesToHex(kp.sign(record)),
          timestamp,
        });
        return { publicKey, claimed };
      },
      { endpoint: qn.endpoint, offerId },
    );
    expect(claimant.claimed).toMatchObject({ status: 'pending' });
    await approveAsNode(node, offerId, claimant.publicKey);
    expect(await node.rpc.call('get_sponsorship_info', { identity_pubkey: claimant.publicKey })).toMatchObject({ is_sponsored: true });

    const acted = await page.evaluate(
      async ({ endpoint, spaceId, options }) => {
        const rt = window.__runtime!;
        const { publicKey, signer } = (window as unknown as { __actor: { publicKey: string; signer: { sign(m: Uint8Array): Promise<Uint8Array> } } })
          .__actor;
        const rpc = rt.initRpc({ endpoint });
        const author = rt.hexToBytes(publicKey);
        const started = performance.now();
        let attempts = 0;
        const mine = async (type: 2 | 3, text: string) => {
          const challenge = await rt.createChallenge(type, rt.utf8Bytes(text), author, rt.getDifficulty(type));
          let tried = 0;
          const run = rt.computePowViaWorker(challenge, rt.TESTNET_CONFIG, (p) => (tried = p.attempts));
          const proof = rt.solutionToRpcParams(await run.promise);
          attempts += tried;
          return proof;
        };
        const title = 'Mined in Chromium';
        const body = 'at the testnet difficulty';
        const postProof = await mine(rt.ActionType.Post, rt.postContent(title, body));
        const postId = await rt.sendPost(rpc, { spaceId, title, body, authorPublicKey: publicKey, signer, proof: postProof }, options);
        const replyProof = await mine(rt.ActionType.Reply, 'a reply');
        const replyId = await rt.sendReply(rpc, { parentId: postId, body: 'a reply', authorPublicKey: publicKey, signer, proof: replyProof }, options);
        const engaged = await rt.sendEngagement(rpc, { contentId: postId, engagerPublicKey: publicKey, signer, reaction: 1 }, options);
        return {
          postId,
          replyId,
          engaged,
          difficulties: [postProof.pow_difficulty, replyProof.pow_difficulty, rt.getDifficulty(rt.ActionType.Engage)],
          attempts,
          ms: performance.now() - started,
        } satisfies Acted;
      },
      { endpoint: qn.endpoint, spaceId, options: feedProfile.signedActions! },
    );
    const workers = page.workers().filter((w) => w.url().endsWith('/app/action-pow-worker.js')).length;
    console.info(
      `[signed actions] testnet difficulty: ${acted.attempts} post and reply attempts on ${workers} workers, all three mined and submitted in ${(acted.ms / 1000).toFixed(1)} s`,
    );
    expect(workers).toBeGreaterThanOrEqual(2);
    expect(acted.difficulties).toEqual([10, 8, 6]);
    expect(acted.engaged).toBe(true);
    expect(await node.rpc.call('get_content', { content_id: acted.postId })).toMatchObject({
      author_id: claimant.publicKey,
      body: 'Mined in Chromium\n\nat the testnet difficulty',
    });
    expect(await node.rpc.call('get_content', { content_id: acted.replyId })).toMatchObject({ author_id: claimant.publicKey });
    const reactions = await node.rpc.call('get_reactions', { content_id: acted.postId });
    expect(reactions.reactions.map((r) => r.reaction_type)).toEqual([1]);
  });

  it('the node identity signs the same actions through sign_message', async () => {
    const acted = await page.evaluate(
      async ({ endpoint, authHeader, spaceId, nodeKey, options }) => {
        const rt = window.__runtime!;
        const rpc = rt.initRpc({ endpoint, authHeader });
        const signer = { sign: (m: Uint8Array) => rt.signThroughNode(rpc, true, m) };
        const author = rt.hexToBytes(nodeKey);
        // The regtest node takes any difficulty; this run need not repeat the real one.
        const mine = async (type: 2 | 3, text: string) => {
          const challenge = await rt.createChallenge(type, rt.utf8Bytes(text), author, 2);
          return rt.solutionToRpcParams(await rt.computePow(challenge, rt.TESTNET_CONFIG));
        };
        const postProof = await mine(rt.ActionType.Post, rt.postContent('From the node', 'signed remotely'));
        const postId = await rt.sendPost(
          rpc,
          { spaceId, title: 'From the node', body: 'signed remotely', authorPublicKey: nodeKey, signer, proof: postProof },
          options,
        );
        const replyProof = await mine(rt.ActionType.Reply, 'node reply');
        const replyId = await rt.sendReply(rpc, { parentId: postId, body: 'node reply', authorPublicKey: nodeKey, signer, proof: replyProof }, options);
        const engaged = await rt.sendEngagement(rpc, { contentId: replyId, engagerPublicKey: nodeKey, signer, reaction: 3 }, options);
        // Without the cookie the node does not sign: the signer yields nothing and nothing is sent.
        const anonymous = rt.initRpc({ endpoint });
        let refused = '';
        try {
          await rt.sendPost(
            anonymous,
            {
              spaceId,
              title: 'From the node',
              body: 'unsigned',
              authorPublicKey: nodeKey,
              signer: { sign: (m: Uint8Array) => rt.signThroughNode(anonymous, true, m) },
              proof: postProof,
            },
            options,
          );
        } catch (e) {
          refused = (e as Error).message;
        }
        return { postId, replyId, engaged, refused };
      },
      { endpoint: qn.endpoint, authHeader: qn.authHeader, spaceId, nodeKey: node.publicKey, options: forumProfile.signedActions! },
    );
    expect(acted).toMatchObject({ engaged: true, refused: 'Failed to sign message' });
    expect(await node.rpc.call('get_content', { content_id: acted.postId })).toMatchObject({ author_id: node.publicKey });
    expect(await node.rpc.call('get_content', { content_id: acted.replyId })).toMatchObject({ author_id: node.publicKey });
  });
});
