// Private spaces end to end in headless Chromium against the real stand-in:
// three browser identities (A the admin, B and C members), each with its
// own key store sealed under the page's protection key. A creates a space
// and invites B and C, who accept and read A's encrypted post; A kicks C,
// rotating the key; B takes the rotated key from its listing and reads the
// next post, which C cannot read. Each identity is sponsored through the
// market by the node's genesis identity first.
import { ed25519 } from '@noble/curves/ed25519.js';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

// Calls by a name the test holds as text.
type RawCall = (method: string, params?: Record<string, unknown>) => Promise<unknown>;

import { bytesToHex } from '../shared/encoding';
import { isMethodNotFoundError } from '../rpc/rpc';
import { nodeActor, sponsorThroughMarket, type NodeActor } from '../testing/actions';
import { startQn, type RunningNode } from '../testing/qn';
import { openRuntimePage, type RuntimeBrowser } from '../testing/runtime-browser';
import { chatProfile } from '../../../clients/chat-client/src/profile';
import { feedProfile } from '../../../clients/feed-client/src/profile';

/** What the flow calls; a stand-in without one of them skips the test and names it. */
const METHODS = [
  'create_private_space',
  'invite_to_space',
  'get_my_invites',
  'accept_invite',
  'get_my_private_spaces',
  'get_space_members',
  'kick_member',
  'list_posts_for_space',
];

const SEEDS = { a: '1a'.repeat(32), b: '2b'.repeat(32), c: '3c'.repeat(32) };
const actorOf = (seed: string) => {
  const bytes = Uint8Array.from(seed.match(/../g)!.map((h) => parseInt(h, 16)));
  return { publicKey: bytesToHex(ed25519.getPublicKey(bytes)), signer: { sign: async (m: Uint8Array) => ed25519.sign(m, bytes) } };
};

let qn: RunningNode;
let node: NodeActor;
const missing: string[] = [];

beforeAll(async () => {
  qn = await startQn();
  node = await nodeActor(qn);
  for (const method of METHODS) {
    try {
      await (node.rpc.call as RawCall)(method, {});
    } catch (error) {
      if (isMethodNotFoundError(error)) missing.push(method);
    }
  }
  if (missing.length > 0) console.warn(`[private spaces] the stand-in lacks ${missing.join(', ')}: the Chromium flow is skipped`);
});
afterAll(() => qn?.stop());

describe('private spaces in Chromium against qn', () => {
  let chromium: RuntimeBrowser | undefined;
  let page: Page;
  afterAll(() => chromium?.close());

  it('create, invite, accept, read; kick rotates the key for the member who stays', { timeout: 900_000 }, async (context) => {
    if (missing.length > 0) context.skip();
    await sponsorThroughMarket(node, actorOf(SEEDS.a), actorOf(SEEDS.b), actorOf(SEEDS.c));
    chromium = await openRuntimePage({ powDifficultyCap: 4 });
    page = chromium.page;

    const outcome = await page.evaluate(
      async ({ endpoint, seeds, feed, chatSpaces }) => {
        const rt = window.__runtime!;
        const people = Object.fromEntries(
          Object.entries(seeds).map(([name, seedHex]) => {
            const seed = rt.hexToBytes(seedHex);
            const kp = rt.getWasm().WasmKeypair.fromSeed(seed);
            const publicKey = rt.bytesToHex(kp.publicKey());
            const keys = new rt.SpaceKeyStore({ ...feed.spaceKeys, database: `e2e-keys-${name}` });
            return [
              name,
              {
                actor: { publicKey, seed, sign: async (m: Uint8Array) => kp.sign(m) },
                rpc: rt.initRpc({ endpoint, seed: seedHex, publicKey }),
                keys,
              },
            ];
          }),
        ) as Record<'a' | 'b' | 'c', { actor: { publicKey: string; seed: Uint8Array; sign(m: Uint8Array): Promise<Uint8Array> }; rpc: ReturnType<typeof rt.initRpc>; keys: InstanceType<typeof rt.SpaceKeyStore> }>;
        const { a, b, c } = people;
        for (const p of [a, b, c]) await p.keys.load();

        const post = async (who: typeof a, spaceSp1: string, key: Uint8Array, text: string) => {
          const body = await rt.encryptWithSpaceKey(text, key);
          const challenge = await rt.createChallenge(rt.ActionType.Post, rt.utf8Bytes(rt.postContent('', body)), rt.hexToBytes(who.actor.publicKey), rt.getDifficulty(rt.ActionType.Post));
          const proof = rt.solutionToRpcParams(await rt.computePow(challenge, rt.TESTNET_CONFIG));
          return rt.sendPost(who.rpc, { spaceId: spaceSp1, title: '', body, authorPublicKey: who.actor.publicKey, signer: who.actor, proof }, feed.signedActions);
        };
        const read = async (who: typeof a, spaceSp1: string): Promise<(string | null)[] | string> => {
          try {
            const listed = (await (who.rpc.call as RawCall)('list_posts_for_space', { space_id: spaceSp1, offset: 0, limit: 100, include_replies: true })) as { items: { body?: string | null }[] };
            const key = who.keys.getKey(spaceSp1);
            return Promise.all(listed.items.map((i) => (key && i.body ? rt.decryptWithSpaceKey(rt.stripTitleSeparator(i.body), key) : null)));
          } catch (error) {
            return `refused: ${(error as Error).message}`;
          }
        };

        // A creates the space; the key goes to A's sealed store.
        const created = await rt.createPrivateSpace(a.rpc, a.actor, 'E2E Team', feed.privateSpaces);
        await a.keys.store(created.spaceId, created.spaceKey, a.actor.publicKey, 0, 'E2E Team');
        const sp1 = created.spaceIdBech32;

        // A invites B and C; each accepts with its own seed.
        for (const p of [b, c]) {
          await rt.inviteToSpace(a.rpc, a.actor, { spaceId: created.spaceId, spaceKey: a.keys.getKey(created.spaceId)!, invitee: p.actor.publicKey, message: 'welcome' }, feed.privateSpaces);
          const listed = await p.rpc.call('get_my_invites', { user: p.actor.publicKey });
          const invite = rt.toPendingInvite(listed.invites!.find((i) => rt.sameSpaceId(i.space_id, created.spaceId))!);
          const key = rt.openSpaceKeyBox(invite.encryptedSpaceKey, invite.inviter, p.actor.seed);
          const joined = await rt.acceptInvite(p.rpc, p.actor, invite.inviteHash, feed.privateSpaces);
          await p.keys.store(joined, key!, invite.inviter, 0);
        }

        await post(a, sp1, a.keys.getKey(sp1)!, 'before the kick');
        const firstRead = { b: await read(b, sp1), c: await read(c, sp1) };

        // A kicks C with the chat's kick (the feed has none): a new key for A and B, version 1.
        const members = await a.rpc.call('get_space_members', { space_id: created.spaceId });
        const kicked = await rt.kickMember(a.rpc, a.actor, { spaceId: created.spaceId, member: c.actor.publicKey, members: members.members!.map((m) => m.member), currentKeyVersion: 0 }, chatSpaces);
        await a.keys.update(created.spaceId, kicked.spaceKey, kicked.keyVersion);
        await post(a, sp1, a.keys.getKey(sp1)!, 'after the kick');

        // B is behind the listing and takes the rotated key from its entry.
        const listing = await b.rpc.call('get_my_private_spaces', { user: b.actor.publicKey });
        const adopted = await rt.adoptRotatedKeys(listing.spaces!.map((s) => rt.toPrivateSpaceInfo(s)), { keys: b.keys, seed: b.actor.seed });

        // The stores hold nothing readable at rest.
        const raw = await new Promise<string>((resolve) => {
          const open = indexedDB.open('e2e-keys-b', 1);
          open.onsuccess = () => {
            const all = open.result.transaction('space-keys').objectStore('space-keys').getAll();
            all.onsuccess = () => resolve(JSON.stringify(all.result));
          };
        });
        return {
          kicked: { success: kicked.success, keyVersion: kicked.keyVersion, leftOut: kicked.leftOut },
          firstRead,
          adopted: adopted.length,
          bVersion: b.keys.getInfo(sp1)?.keyVersion,
          secondRead: { a: await read(a, sp1), b: await read(b, sp1), c: await read(c, sp1) },
          keyAtRest: raw.includes(rt.bytesToHex(b.keys.getKey(sp1)!)),
        };
      },
      {
        endpoint: qn.endpoint,
        seeds: SEEDS,
        feed: { spaceKeys: feedProfile.spaceKeys!, privateSpaces: feedProfile.privateSpaces!, signedActions: feedProfile.signedActions! },
        chatSpaces: chatProfile.privateSpaces!,
      },
    );

    expect(outcome.firstRead).toEqual({ b: ['before the kick'], c: ['before the kick'] });
    expect(outcome.kicked).toEqual({ success: true, keyVersion: 1, leftOut: [] });
    expect(outcome.adopted).toBe(1);
    expect(outcome.bVersion).toBe(1);
    const texts = (r: unknown) => (Array.isArray(r) ? [...r].sort() : r);
    expect(texts(outcome.secondRead.a)).toContain('after the kick');
    expect(texts(outcome.secondRead.b)).toContain('after the kick');
    // C is out: the node refuses it, or at most hands it ciphertext it cannot open.
    const c = outcome.secondRead.c;
    if (Array.isArray(c)) expect(c).not.toContain('after the kick');
    else expect(c).toMatch(/^refused/);
    expect(outcome.keyAtRest).toBe(false);
  });
});
