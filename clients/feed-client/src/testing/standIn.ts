// The stand-in node a feed test file runs against, as the node identity in
// its shell: started with the file's fixture before its tests (the page then
// embedded, unless the file embeds it itself) and stopped after them.
import { KorvalentRpc } from 'korvalent-frontend';
import { cookieCall, setEmbedded, startQn, type QnOptions, type RunningNode } from 'korvalent-frontend/testing';
import { afterAll, beforeAll } from 'vitest';

import { embedInShell, nodeModeWrapper } from './nodeMode';

export interface FeedStandIn {
  qn: RunningNode;
  rpc: KorvalentRpc;
  /** The node identity's key and address. */
  me: string;
  address: string;
  /** The fixture's spaces' ids by name. */
  space: Record<string, string>;
  /** The feed in node mode over `rpc`, as the node identity. */
  wrapper(): ReturnType<typeof nodeModeWrapper>;
}

interface FeedStandInOptions {
  /** Whether the page is embedded once the node runs (it is unless false). */
  embed?: boolean;
  /** The socket the page opens while the file runs. */
  socket?: typeof WebSocket;
  /** Reads what the tests need of the fixture once the node runs. */
  ready?: (node: FeedStandIn) => Promise<void>;
}

type Fixture = QnOptions['fixture'];

/** `fixture` may be made once the file starts (a post sealed for it, say). */
export function feedStandIn(fixture: Fixture | (() => Promise<Fixture>), options: FeedStandInOptions = {}): FeedStandIn {
  const node = { wrapper: () => nodeModeWrapper(() => node.rpc, node.me, node.address) } as FeedStandIn;
  const saved = globalThis.WebSocket;
  beforeAll(async () => {
    if (options.socket) globalThis.WebSocket = options.socket;
    node.qn = await startQn({ fixture: typeof fixture === 'function' ? await fixture() : fixture });
    node.rpc = new KorvalentRpc({ endpoint: node.qn.endpoint, authHeader: node.qn.authHeader });
    const info = await cookieCall<{ public_key: string; address: string }>(node.qn, 'get_identity_info', {});
    node.me = info.public_key;
    node.address = info.address;
    const spaces = await node.rpc.call('list_spaces', { limit: 100 });
    node.space = Object.fromEntries(spaces.spaces.map((s) => [s.name ?? '', s.space_id]));
    await options.ready?.(node);
    if (options.embed !== false) embedInShell(node.qn.endpoint, node.qn.authHeader, node.address);
  }, 60_000);
  afterAll(async () => {
    globalThis.WebSocket = saved;
    setEmbedded(false);
    await node.qn?.stop();
  });
  return node;
}
