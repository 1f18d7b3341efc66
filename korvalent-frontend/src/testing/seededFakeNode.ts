// A fake node for a test file whose browser identity comes from one seed:
// started before the file's tests and closed after them. Also the message a
// shell sends to configure its page for that node.
import { afterAll, beforeAll } from 'vitest';

import type { KorvalentWasm } from '../wasm';
import { startFakeNode, type FakeNode } from './fake-node';
import { initWasmForNode, keyOfSeed } from './wasm-node';

export interface SeededFakeNode {
  node: FakeNode;
  wasm: KorvalentWasm;
  /** The seed's identity. */
  publicKey: string;
  address: string;
}

export function seededFakeNode(seed: string): SeededFakeNode {
  const fake = {} as SeededFakeNode;
  beforeAll(async () => {
    fake.wasm = await initWasmForNode();
    ({ publicKey: fake.publicKey, address: fake.address } = keyOfSeed(fake.wasm, seed));
    fake.node = await startFakeNode();
  });
  afterAll(() => fake.node?.close());
  return fake;
}

/** The shell's configuration for the page: the node at `endpoint`, and its identity's address when one is given. */
export const shellConfigMessage = (endpoint: string, nodeAddress?: string) => ({
  type: 'KORVALENT_RPC_CONFIG',
  rpcEndpoint: endpoint,
  rpcAuth: 'Basic c2hlbGw6Y29va2ll',
  ...(nodeAddress === undefined ? {} : { nodeAddress, nodeDisplayName: 'Desk node' }),
});
