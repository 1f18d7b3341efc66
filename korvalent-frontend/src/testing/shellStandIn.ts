// A page embedded in its shell over the real stand-in, for a client's tests:
// the stand-in started with the file's fixture before its tests, the page put
// in node mode under a shell naming the node identity, and all of it undone
// after them.
import { afterAll, beforeAll } from 'vitest';

import { getSharedParentConfigStore } from '../rpc/parentConfig';
import { KorvalentRpc } from '../rpc/rpc';
import { postFromParent, resetSharedParentConfigStore, setEmbedded } from './dom';
import { cookieCall, startQn, type QnOptions, type RunningNode } from './qn';

/** Puts the page in node mode under a shell that named `address`. */
export function embedInShell(endpoint: string, auth: string, address: string): void {
  resetSharedParentConfigStore();
  getSharedParentConfigStore();
  setEmbedded(true);
  postFromParent({ type: 'KORVALENT_RPC_CONFIG', rpcEndpoint: endpoint, rpcAuth: auth, nodeAddress: address });
}

export interface ShellStandIn {
  qn: RunningNode;
  /** The cookie's connection to the node; a test may put a new one here. */
  rpc: KorvalentRpc;
  /** The node identity. */
  publicKey: string;
  address: string;
}

type Fixture = QnOptions['fixture'];

export interface ShellStandInOptions {
  /** The fixture, or how to make it once the file starts (a post sealed for it, say). */
  fixture?: Fixture | (() => Promise<Fixture>);
  /** The socket the page opens while the file runs. */
  socket?: typeof WebSocket;
  /** Whether the page is embedded once the node runs (it is unless false). */
  embed?: boolean;
  /** Reads what the tests need of the fixture once the node runs. */
  ready?: (node: ShellStandIn) => Promise<void>;
}

/** A connection to the node with its current cookie. */
export const connectWithCookie = (qn: RunningNode) => new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });

export function shellStandIn(options: ShellStandInOptions = {}): ShellStandIn {
  const node = {} as ShellStandIn;
  const saved = globalThis.WebSocket;
  beforeAll(async () => {
    const fixture = typeof options.fixture === 'function' ? await options.fixture() : options.fixture;
    node.qn = await startQn(fixture ? { fixture } : {});
    node.rpc = connectWithCookie(node.qn);
    const info = await cookieCall<{ address: string; public_key: string }>(node.qn, 'get_identity_info', {});
    node.address = info.address;
    node.publicKey = info.public_key;
    await options.ready?.(node);
    if (options.socket) globalThis.WebSocket = options.socket;
    if (options.embed !== false) embedInShell(node.qn.endpoint, node.qn.authHeader, node.address);
  }, 120_000);
  afterAll(async () => {
    globalThis.WebSocket = saved;
    setEmbedded(false);
    await node.qn?.stop();
  });
  return node;
}
