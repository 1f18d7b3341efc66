// The stand-in node for a test file, with the node identity it holds:
// started before the file's tests and stopped after them. Also the
// configuration a shell hands a page to embed it in node mode there.
import { afterAll, beforeAll } from 'vitest';

import type { NodeIdentityInfo } from '../types/node';
import { cookieCall, startQn, type RunningNode } from './qn';

export interface NodeForFile {
  qn: RunningNode;
  identity: NodeIdentityInfo;
}

export function nodeForFile(ready?: (qn: RunningNode) => Promise<void>): NodeForFile {
  const node = {} as NodeForFile;
  beforeAll(async () => {
    node.qn = await startQn();
    node.identity = await cookieCall<NodeIdentityInfo>(node.qn, 'get_identity_info', {});
    await ready?.(node.qn);
  });
  afterAll(() => node.qn?.stop());
  return node;
}

/** The shell's configuration naming the node, its credential and its identity's address. */
export const nodeModeConfig = ({ qn, identity }: NodeForFile) => ({
  type: 'KORVALENT_RPC_CONFIG',
  rpcEndpoint: qn.endpoint,
  rpcAuth: qn.authHeader,
  nodeAddress: identity.address,
  nodeDisplayName: 'regtest node',
});
