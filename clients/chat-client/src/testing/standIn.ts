// The stand-in node a chat test file runs against: started before its tests,
// the page embedded in a shell that names the node's identity, and stopped
// after them; each test leaves no tree, spy or stored state behind. Also the
// fixture's look-ups.
import { cleanup } from '@testing-library/react';
import { KorvalentRpc } from 'korvalent-frontend';
import {
  connectWithCookie,
  cookieCall,
  setEmbedded,
  shellStandIn,
  startQnPair,
  type QnPair,
  type ShellStandIn,
  type ShellStandInOptions,
} from 'korvalent-frontend/testing';
import { afterAll, afterEach, beforeAll, vi } from 'vitest';

import { embedInShell } from './nodeMode';
import { PlatformSocket } from './platformSocket';

export type StandIn = ShellStandIn;

/** A connection to the node with its current cookie. */
export const connect = connectWithCookie;

function leaveEachTestClean(): void {
  afterEach(() => {
    vi.restoreAllMocks();
    cleanup();
    localStorage.clear();
  });
}

/** The stand-in for the file; `socket`: live events over the platform's socket. */
export function standIn(options: Omit<ShellStandInOptions, 'socket'> & { socket?: boolean } = {}): StandIn {
  const node = shellStandIn({ ...options, socket: options.socket ? PlatformSocket : undefined });
  leaveEachTestClean();
  return node;
}

export interface StandInPair {
  pair: QnPair;
  rpcA: KorvalentRpc;
  rpcB: KorvalentRpc;
}

/** Two stand-ins over one store; `embedA` puts the page in node mode on A's node. */
export function standInPair(options: { embedA?: boolean; ready?: () => Promise<unknown> } = {}): StandInPair {
  const both = {} as StandInPair;
  beforeAll(async () => {
    await options.ready?.();
    both.pair = await startQnPair();
    both.rpcA = connect(both.pair.a);
    both.rpcB = connect(both.pair.b);
    if (options.embedA) await embedOnA(both.pair);
  }, 120_000);
  afterAll(async () => {
    setEmbedded(false);
    await both.pair?.stop();
  });
  leaveEachTestClean();
  return both;
}

/** Node mode under a shell naming A's node identity. */
export async function embedOnA(pair: QnPair): Promise<void> {
  const infoA = await cookieCall<{ address: string }>(pair.a, 'get_identity_info', {});
  embedInShell(pair.a.endpoint, pair.a.authHeader, infoA.address);
}

/** The fixture's first channel: a post in the space Lobby. */
export const GENERAL_POST = { ref: 'general', space: 'Lobby', author: 'node', title: 'general', body: '', created_at: 1700000000 };

/** A space of the fixture by name, and its posts' ids by title. */
export async function spacePosts(rpc: KorvalentRpc, name: string): Promise<{ space: string; posts: Record<string, string> }> {
  const space = (await rpc.call('list_spaces', { limit: 100 })).spaces.find((s) => s.name === name)!.space_id;
  const items = (await rpc.call('list_space_posts', { space_id: space, limit: 200 })).items;
  return { space, posts: Object.fromEntries(items.map((i) => [i.title, i.content_id])) };
}

/** The replies to the Lobby's general post: the messages in its first channel. */
export async function generalReplies(rpc: KorvalentRpc) {
  const { general } = (await spacePosts(rpc, 'Lobby')).posts;
  return (await rpc.call('get_replies', { content_id: general! })).replies;
}
