// `make demo`'s seeder as the make target runs it (scripts/demo-seed.mjs on
// a fresh regtest identity), then a stand-in over the seeded store: the
// spaces, threads, replies, channels, messages, wiki pages and their edit,
// the second person's sponsorship and both profiles are there, and the
// demo identity follows what its chat and feed show.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { cookieCall, type RunningNode } from 'korvalent-frontend/testing';

import { startStandIn, type NodeAccess } from './standIn';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const QN = process.env.KORVALENT_QN ?? path.join(root, 'build/dist/binaries/qn');
const PASSWORD = 'demo seeder test';

interface Summary {
  spaces: Record<string, string>;
  wiki: string;
  content: Record<string, string>;
  nodeKey: string;
  secondKey: string;
}
interface Listed {
  items: { content_id: string; title: string | null; author_id: string; body?: string | null }[];
}
interface Replies {
  replies: { body: string; author_id: string }[];
}

let folder: string;
let summary: Summary;
let output = '';
let reader: ChildProcess | undefined;
let qn: NodeAccess;
const call = <T>(method: string, params: unknown) => cookieCall<T>(qn as RunningNode, method, params);

/** The stand-in on the seeded identity itself, as the host starts it: its private lists answer only it. */
async function startReader(env: NodeJS.ProcessEnv): Promise<void> {
  const started = await startStandIn(QN, folder, env);
  reader = started.child;
  qn = started.access;
}

beforeAll(async () => {
  folder = mkdtempSync(path.join(tmpdir(), 'korvalent-demo-'));
  const env = { ...process.env, KORVALENT_PASSWORD: PASSWORD };
  const created = spawnSync(QN, ['--regtest', 'identity', 'create', '--data-dir', path.join(folder, 'korvalent')], { env, encoding: 'utf8' });
  expect(created.status, created.stderr).toBe(0);
  const seeder = spawn('node', [path.join(root, 'scripts/demo-seed.mjs'), '--qn', QN, '--data-dir', path.join(folder, 'korvalent')], { env, cwd: root });
  let errors = '';
  seeder.stdout.on('data', (d: Buffer) => (output += d.toString()));
  seeder.stderr.on('data', (d: Buffer) => (errors += d.toString()));
  const code = await new Promise<number | null>((r) => seeder.once('exit', r));
  expect(code, `${errors}${output}`).toBe(0);
  // The seeder mines outside a page by design and says nothing of workers.
  expect(`${errors}${output}`).not.toContain('[ActionPow]');
  summary = JSON.parse(output.trim().split('\n').at(-1)!) as Summary;
  // The seeder's node has stopped and left no cookie behind.
  expect(existsSync(path.join(folder, 'korvalent-regtest', '.cookie'))).toBe(false);
  await startReader(env);
});
afterAll(async () => {
  if (reader && reader.exitCode === null) {
    const exited = new Promise((r) => reader!.once('exit', r));
    reader.kill('SIGTERM');
    await exited;
  }
  if (folder) rmSync(folder, { recursive: true, force: true });
});

describe('the demo network', () => {
  it('lists the forum spaces, the chat server and the wiki namespace by name', async () => {
    const { spaces } = await call<{ spaces: { space_id: string; name: string; class?: string; app?: string }[] }>('list_spaces', { limit: 100 });
    const byName = new Map(spaces.map((s) => [s.name, s]));
    for (const name of ['General', 'Gardening', 'Photography', 'Lounge']) {
      expect(byName.get(name)?.space_id, name).toBe(summary.spaces[name]);
    }
    expect(byName.get('Handbook')).toMatchObject({ space_id: summary.wiki, class: 'app', app: 'wiki' });
  });

  it.each([
    ['General', ['Welcome to the demo network', 'What are you building this week?']],
    ['Gardening', ['Tomatoes in December?']],
    ['Lounge', ['general', 'random', 'help']],
  ])('%s holds its threads or channels', async (space, titles) => {
    const listed = await call<Listed>('list_space_posts', { space_id: summary.spaces[space], limit: 50 });
    expect(listed.items.map((i) => i.title).sort()).toEqual([...titles].sort());
  });

  it.each([
    ['welcome', ['Thanks Rosa, glad to be here.', 'Try the chat and the wiki too: both are full of things already.']],
    ['chat-general', ['Hi everyone 👋', 'Hello Rosa! First time here.', 'The wiki has a getting-started page if you want a tour.']],
    ['chat-random', ['Anyone up for a photo walk on Saturday?']],
  ])('%s has its replies from both people', async (ref, bodies) => {
    const { replies } = await call<Replies>('get_replies', { content_id: summary.content[ref], limit: 50 });
    expect(replies.map((r) => r.body).sort()).toEqual([...bodies].sort());
  });

  it('has wiki pages and an edit by the second person', async () => {
    const listed = await call<Listed>('list_space_posts', { space_id: summary.wiki, limit: 50 });
    expect(listed.items.map((i) => i.title).sort()).toEqual(['Getting started', 'Proofs of work']);
    const { replies } = await call<Replies>('get_replies', { content_id: summary.content['page-start'], limit: 50 });
    expect(replies).toHaveLength(1);
    expect(replies[0]!.body.startsWith('<!--wiki-revision v1\nsummary: Where to ask for help\n-->\n')).toBe(true);
    expect(replies[0]!.author_id).toBe(summary.secondKey);
  });

  it('sponsors the second person, names both, and follows what the chat and the feed show', async () => {
    const sponsorship = await call<{ is_sponsored: boolean; sponsor_pubkey: string }>('get_sponsorship_info', { identity_pubkey: summary.secondKey });
    expect(sponsorship).toMatchObject({ is_sponsored: true, sponsor_pubkey: summary.nodeKey });
    for (const [key, name] of [[summary.nodeKey, 'Demo user'], [summary.secondKey, 'Rosa Lindqvist']] as const) {
      const profile = await call<{ profile?: { display_name?: string } } & { display_name?: string }>('get_user_profile', { user_id: key });
      expect(JSON.stringify(profile)).toContain(name);
    }
    const spaces = JSON.stringify(await call<unknown>('list_followed_spaces', { user: summary.nodeKey }));
    for (const name of ['General', 'Gardening', 'Lounge']) expect(spaces, name).toContain(summary.spaces[name]);
    expect(JSON.stringify(await call<unknown>('list_followed_users', { user: summary.nodeKey }))).toContain(summary.secondKey);
  });
});
