// A stand-in node for the tests of the block (or file) that calls
// `standInFor`: started before them, stopped after them.
import { KorvalentRpc } from 'korvalent-frontend';
import { startQn, type QnOptions, type RunningNode } from 'korvalent-frontend/testing';
import { afterAll, beforeAll } from 'vitest';

export interface BlockNode {
  qn: RunningNode;
  /** A new connection with the node's cookie. */
  rpc(): KorvalentRpc;
}

export function standInFor(options: QnOptions = {}, ready?: (qn: RunningNode) => Promise<void>): BlockNode {
  const node: BlockNode = {
    qn: undefined as unknown as RunningNode,
    rpc: () => new KorvalentRpc({ endpoint: node.qn.endpoint, authHeader: node.qn.authHeader }),
  };
  beforeAll(async () => {
    node.qn = await startQn(options);
    await ready?.(node.qn);
  }, 60_000);
  afterAll(async () => {
    await node.qn?.stop();
  });
  return node;
}
