// A small living network for a newcomer's first look: forum spaces with
// threads and replies, a chat server with channels and messages, a wiki
// namespace with pages and an edit, and a second person who takes part.
// Everything goes through the node's public methods, mined and signed as the
// clients do it (the node identity signs through sign_message, the second
// person with a key of its own), so the apps read it as they read anyone's.
import { spawn, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';

import { ActionType, computePow, createChallenge, getConfig, getDifficulty, solutionToRpcParams } from '../pow/actionPow';
import { configureActionPowPool } from '../pow/actionPowWorker';
import { readHexBytes, utf8Bytes } from '../shared/encoding';
import { saveProfile } from '../profile/profileSave';
import { initRpc, type KorvalentRpc } from '../rpc/rpc';
import { DEFAULT_SIGNED_ACTIONS, postContent, sendPost, sendReply, type ActionSigner, type SignedActionOptions } from '../signing/signedActions';
import { signThroughNode } from '../providers/NodeIdentityProvider';
import { seedActor, sponsorThroughMarket, type NodeActor } from './actions';
import { freePortPair } from './qn';
import { DEFAULT_PROFILE_OPTIONS } from '../profile/profileOptions';

interface Actor {
  publicKey: string;
  signer: ActionSigner;
}

export interface DemoSummary {
  /** Space name -> "sp1" id. */
  spaces: Record<string, string>;
  /** The wiki namespace's space id. */
  wiki: string;
  /** Content ids by a short name ("welcome", "chat-general", "page-start"). */
  content: Record<string, string>;
  nodeKey: string;
  secondKey: string;
}

export const DEMO_NAMES = { node: 'Demo user', second: 'Rosa Lindqvist' } as const;
export const DEMO_FORUM_SPACES = ['General', 'Gardening', 'Photography'] as const;
export const DEMO_CHAT_SERVER = 'Lounge';
export const DEMO_CHAT_CHANNELS = ['general', 'random', 'help'] as const;
export const DEMO_WIKI = 'Handbook';

async function mine(action: ActionType, content: string, author: string) {
  const challenge = await createChallenge(action, utf8Bytes(content), readHexBytes(author, 32)!, getDifficulty(action));
  return solutionToRpcParams(await computePow(challenge, getConfig()));
}

async function signed(signer: ActionSigner, text: string): Promise<string> {
  const signature = await signer.sign(utf8Bytes(text));
  if (!signature) throw new Error('the demo signer did not sign');
  return Buffer.from(signature).toString('hex');
}

async function createSpace(rpc: KorvalentRpc, who: Actor, name: string): Promise<string> {
  const proof = await mine(ActionType.SpaceCreation, name, who.publicKey);
  const result = await rpc.call('create_space', {
    name,
    creator_id: who.publicKey,
    ...proof,
    signature: await signed(who.signer, `create_space:${name}:${who.publicKey}:${proof.timestamp}`),
  });
  return result.space_id;
}

/**
 * What the demo's public posts and replies carry as each app sends them
 * (their media lists; no signer here fails, and nothing is private). The
 * apps' profiles cannot load in this script: they bring in the styles.
 */
const WRITES_AS = {
  forum: DEFAULT_SIGNED_ACTIONS,
  chat: { ...DEFAULT_SIGNED_ACTIONS, postMediaRefs: false, replyMediaRefs: true },
  wiki: { ...DEFAULT_SIGNED_ACTIONS, postMediaRefs: false, replyMediaRefs: false },
} as const satisfies Record<string, Readonly<SignedActionOptions>>;
type Writer = keyof typeof WRITES_AS;

async function post(rpc: KorvalentRpc, client: Writer, who: Actor, spaceId: string, title: string, body: string): Promise<string> {
  const proof = await mine(ActionType.Post, postContent(title, body), who.publicKey);
  return sendPost(rpc, { spaceId, title, body, authorPublicKey: who.publicKey, signer: who.signer, proof }, WRITES_AS[client]);
}

async function reply(rpc: KorvalentRpc, client: Writer, who: Actor, parentId: string, body: string): Promise<string> {
  const proof = await mine(ActionType.Reply, body, who.publicKey);
  return sendReply(rpc, { parentId, body, authorPublicKey: who.publicKey, signer: who.signer, proof }, WRITES_AS[client]);
}

/** The wiki's edit: a reply to the page whose body starts with the revision header. */
const revision = (content: string, summary: string) => `<!--wiki-revision v1\nsummary: ${summary}\n-->\n${content}`;

const START_PAGE = `Welcome to the **Handbook**, the demo network's wiki.

## Where to go
- The forum holds the discussions: start in *General*.
- The chat's *Lounge* server has a channel for every mood.
- The search finds posts across every app.

See also [[Proofs of work]].`;

const START_PAGE_EDITED = `${START_PAGE}

## Asking for help
Ask in the chat's *help* channel; someone usually answers within the hour.`;

const POW_PAGE = `Every action on the network carries a small proof of work: the app
mines it before it sends a post, a reply or a reaction.

On this demo network the work is light, so actions go through quickly.`;

/**
 * Seeds the network that `node` (the node identity, signing through the
 * node) serves. `secondSeed` is the second person's key seed (64 hex digits);
 * a random one by default.
 */
export async function seedDemoNetwork(node: NodeActor, secondSeed = randomBytes(32).toString('hex')): Promise<DemoSummary> {
  const { rpc } = node;
  const rosa = seedActor(secondSeed);
  await sponsorThroughMarket(node, rosa);
  const me: Actor = node;
  for (const [who, displayName, bio] of [
    [me, DEMO_NAMES.node, 'Trying out the demo network.'],
    [rosa, DEMO_NAMES.second, 'Gardener, photographer, early riser.'],
  ] as const) {
    await saveProfile({ rpc, authorPublicKey: who.publicKey, signer: who.signer, actions: WRITES_AS.forum, options: DEFAULT_PROFILE_OPTIONS, fields: { displayName, bio, website: '' } });
  }

  const spaces: Record<string, string> = {};
  const content: Record<string, string> = {};
  spaces.General = await createSpace(rpc, me, 'General');
  spaces.Gardening = await createSpace(rpc, rosa, 'Gardening');
  spaces.Photography = await createSpace(rpc, rosa, 'Photography');
  spaces[DEMO_CHAT_SERVER] = await createSpace(rpc, me, DEMO_CHAT_SERVER);
  const wiki = await createSpace(rpc, me, `@wiki:${DEMO_WIKI}`);

  // The forum.
  content.welcome = await post(rpc, 'forum', rosa, spaces.General, 'Welcome to the demo network', 'This network runs on your machine alone. Reply here, start a thread, or look around the other apps.');
  await reply(rpc, 'forum', me, content.welcome, 'Thanks Rosa, glad to be here.');
  await reply(rpc, 'forum', rosa, content.welcome, 'Try the chat and the wiki too: both are full of things already.');
  content.building = await post(rpc, 'forum', me, spaces.General, 'What are you building this week?', 'Share a small thing you are working on, finished or not.');
  await reply(rpc, 'forum', rosa, content.building, 'A cold frame for the balcony, out of two old windows.');
  content.tomatoes = await post(rpc, 'forum', rosa, spaces.Gardening, 'Tomatoes in December?', 'My last plant is still flowering indoors. Worth keeping it going, or compost it?');
  await reply(rpc, 'forum', me, content.tomatoes, 'Keep it by the window and shake the flowers now and then: they need the help indoors.');
  content.shot = await post(rpc, 'forum', me, spaces.Photography, 'Your favourite shot of the month', 'One picture each, and a line on how you took it.');
  await reply(rpc, 'forum', rosa, content.shot, 'Frost on the fence at sunrise, handheld, leaning on the gate.');

  // The chat: channels are the server's top-level posts, messages their replies.
  for (const name of DEMO_CHAT_CHANNELS) content[`chat-${name}`] = await post(rpc, 'chat', me, spaces[DEMO_CHAT_SERVER], name, '');
  await reply(rpc, 'chat', rosa, content['chat-general']!, 'Hi everyone 👋');
  await reply(rpc, 'chat', me, content['chat-general']!, 'Hello Rosa! First time here.');
  await reply(rpc, 'chat', rosa, content['chat-general']!, 'The wiki has a getting-started page if you want a tour.');
  await reply(rpc, 'chat', rosa, content['chat-random']!, 'Anyone up for a photo walk on Saturday?');

  // The wiki: two pages, the first edited once by the second person.
  content['page-start'] = await post(rpc, 'wiki', me, wiki, 'Getting started', START_PAGE);
  await reply(rpc, 'wiki', rosa, content['page-start'], revision(START_PAGE_EDITED, 'Where to ask for help'));
  content['page-pow'] = await post(rpc, 'wiki', rosa, wiki, 'Proofs of work', POW_PAGE);

  // What the chat's rail and the feed's home show: followed spaces and people.
  // The runtime leaves the follow methods to the clients that use them.
  const follow = rpc as unknown as { call(method: 'follow_space' | 'follow_user', params: Record<string, string>): Promise<unknown> };
  for (const name of ['General', 'Gardening', DEMO_CHAT_SERVER]) {
    await follow.call('follow_space', { user: me.publicKey, space_id: spaces[name]! });
  }
  await follow.call('follow_user', { user: me.publicKey, target: rosa.publicKey });
  return { spaces, wiki, content, nodeKey: me.publicKey, secondKey: rosa.publicKey };
}

function option(argv: readonly string[], name: string): string | undefined {
  const at = argv.indexOf(name);
  return at >= 0 ? argv[at + 1] : undefined;
}

async function waitForCookie(file: string, child: ChildProcess, log: () => string): Promise<string> {
  for (;;) {
    if (existsSync(file)) {
      const text = readFileSync(file, 'utf8').trim();
      if (text) return text;
    }
    if (child.exitCode !== null || child.signalCode !== null) {
      throw new Error(`qn exited (${child.exitCode ?? child.signalCode}) before it was ready:\n${log()}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * The command line: `--qn <program> --data-dir <identity folder>`, with the
 * identity's password in KORVALENT_PASSWORD. Starts the stand-in on that
 * regtest identity, seeds it, stops it, and prints the summary as JSON.
 */
export async function main(argv: readonly string[] = process.argv.slice(2)): Promise<void> {
  const qn = option(argv, '--qn');
  const dataDir = option(argv, '--data-dir');
  if (!qn || !dataDir) throw new Error('usage: --qn <qn program> --data-dir <identity folder>');
  if (!process.env.KORVALENT_PASSWORD) throw new Error('KORVALENT_PASSWORD must hold the identity password');
  // Outside a page there are no workers to start: mining on this thread is
  // the plan, not a fallback worth a warning to whoever runs the demo.
  configureActionPowPool({ logger: { info: () => {}, warn: () => {}, error: (...args: unknown[]) => console.error(...args) } });
  const networkDir = `${path.resolve(dataDir)}-regtest`;
  // A cookie left by a node that was killed would be read as this one's.
  rmSync(path.join(networkDir, '.cookie'), { force: true });
  const port = await freePortPair();
  let output = '';
  const child = spawn(qn, ['--regtest', 'node', 'start', '--data-dir', dataDir, '--listen', `127.0.0.1:${port}`], {
    env: process.env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout?.on('data', (d: Buffer) => (output += d.toString()));
  child.stderr?.on('data', (d: Buffer) => (output += d.toString()));
  const exited = new Promise<void>((r) => child.once('exit', () => r()));
  try {
    const cookie = await waitForCookie(path.join(networkDir, '.cookie'), child, () => output);
    const endpoint = `http://${readFileSync(path.join(networkDir, '.rpc_addr'), 'utf8').trim()}`;
    const rpc = initRpc({ endpoint, authHeader: `Basic ${Buffer.from(`__cookie__:${cookie}`).toString('base64')}` });
    const info = await rpc.call('get_identity_info');
    const node: NodeActor = { rpc, publicKey: info.public_key!, signer: { sign: (m) => signThroughNode(rpc, true, m) } };
    const summary = await seedDemoNetwork(node, option(argv, '--second-seed'));
    process.stdout.write(`${JSON.stringify(summary)}\n`);
  } finally {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
  }
}
