// The forms that write content, rendered against the real stand-in node:
// the node identity through the real provider, sponsorship through the
// real provider (or a scripted answer), and every call counted.
import {
  getNodeQueryClient,
  KorvalentRpc,
  nodeKeys,
  NodeIdentityProvider,
  SponsorshipProvider,
  type RpcContextValue,
  type SponsorshipConnection,
} from 'korvalent-frontend';
import { cleanup } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach } from 'vitest';

import {
  createSpaceAsNode,
  nodeActor,
  type NodeActor,
  type RunningNode,
  startQn,
  TestRpcProvider,
} from 'korvalent-frontend/testing';

export interface Call {
  method: string;
  params: Record<string, unknown>;
}

/** Replaces one method's answer (a refusal, say); null passes the call on. */
export type Interceptor = (method: string, params: Record<string, unknown>) => Promise<unknown> | null;

/** The node connection the tests hand to the page through `Providers`. */
export interface CountingConnection extends RpcContextValue {
  calls: Call[];
  intercept: Interceptor | null;
}

export function countingConnection(qn: RunningNode): CountingConnection {
  const node = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
  // The harness passes on whatever method the page sends.
  const real = { call: node.call.bind(node) as (method: string, params: Record<string, unknown>) => Promise<unknown> };
  const connection: CountingConnection = {
    rpc: null,
    connected: true,
    authReady: true,
    calls: [],
    intercept: null,
  };
  connection.rpc = {
    call: (method: string, params: Record<string, unknown> = {}) => {
      connection.calls.push({ method, params });
      const replaced = connection.intercept?.(method, params);
      return replaced ?? real.call(method, params);
    },
  } as unknown as KorvalentRpc;
  return connection;
}

/** Sponsorship answered from a script: the node stays the real one for everything else. */
export function sponsorshipAnswer(sponsored: boolean): SponsorshipConnection {
  return {
    connected: true,
    authReady: true,
    rpc: {
      call: async (method: string) => {
        if (method === 'get_sponsorship_info') return { is_sponsored: sponsored, is_genesis: false, sponsor_pubkey: null };
        if (method === 'get_my_claim_status') return { claims: [] };
        throw new Error('RPC Error -32601: Method not found');
      },
    } as unknown as SponsorshipConnection['rpc'],
  };
}

export interface ComposerNode {
  qn: RunningNode;
  node: NodeActor;
  spaceId: string;
  stop(): Promise<void>;
}

export async function startComposerNode(extraArgs: string[] = []): Promise<ComposerNode> {
  const qn = await startQn({ extraArgs });
  const node = await nodeActor(qn);
  const spaceId = await createSpaceAsNode(node, `composer ${Math.random().toString(36).slice(2, 8)}`);
  return { qn, node, spaceId, stop: () => qn.stop() };
}

export function Providers({
  connection,
  publicKey,
  sponsorship,
  children,
}: {
  connection: CountingConnection;
  publicKey: string;
  sponsorship?: SponsorshipConnection;
  children: ReactNode;
}): ReactNode {
  return (
    <TestRpcProvider value={connection}>
      <NodeIdentityProvider>
        <SponsorshipProvider connection={sponsorship ?? connection} publicKey={publicKey}>
          {children}
        </SponsorshipProvider>
      </NodeIdentityProvider>
    </TestRpcProvider>
  );
}

/** Mines at a few bits in tests (as the runtime's own tests do); undefined: the real table. */
export function setTestDifficulty(bits: number | undefined): void {
  (globalThis as { __KORVALENT_TEST_POW_DIFFICULTY__?: number }).__KORVALENT_TEST_POW_DIFFICULTY__ = bits;
}

export interface ComposerSuite {
  env: ComposerNode;
  /** A new counting connection to `env` for each test; a test may put another here. */
  connection: CountingConnection;
}

/**
 * The composer node of a test file, mining at 4 bits: started before its
 * tests (then `ready`), stopped after them. After each test the tree is
 * unmounted, `afterEachTest` runs, the difficulty is set back to 4 and the
 * cached node identity and sponsorship are dropped.
 */
export function composerSuite(hooks: { ready?: (env: ComposerNode) => Promise<void>; afterEachTest?: () => void } = {}): ComposerSuite {
  const suite = {} as ComposerSuite;
  beforeAll(async () => {
    setTestDifficulty(4);
    suite.env = await startComposerNode();
    await hooks.ready?.(suite.env);
  }, 60_000);
  afterAll(async () => {
    setTestDifficulty(undefined);
    await suite.env?.stop();
  });
  beforeEach(() => {
    suite.connection = countingConnection(suite.env.qn);
  });
  afterEach(() => {
    cleanup();
    hooks.afterEachTest?.();
    setTestDifficulty(4);
    // Each test scripts its own node identity and sponsorship: the
    // providers' reads of them start afresh.
    for (const queryKey of [nodeKeys.nodeIdentity(), nodeKeys.sponsorships()]) getNodeQueryClient().removeQueries({ queryKey });
  });
  return suite;
}

export const methods = (calls: Call[], method: string) => calls.filter((call) => call.method === method);
