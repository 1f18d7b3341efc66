// A browser identity of the feed against the real stand-in, for tests: the
// node started with its own actor, an identity stored from a seed as the
// identity page stores one, and the providers a page runs under with it.
import {
  IdentityProvider,
  NodeIdentityProvider,
  RpcProvider,
  ToastProvider,
  bytesToHex,
  createParentConfigStore,
  indexedDbKeyProvider,
  saveStoredIdentity,
} from 'korvalent-frontend';

type KeyProvider = ReturnType<typeof indexedDbKeyProvider>;
import {
  TestSponsorshipProvider,
  initWasmForNode,
  nodeActor,
  startQn,
  type NodeActor,
  type RunningNode,
  type SeedActor,
} from 'korvalent-frontend/testing';
import type { ComponentProps, ReactNode } from 'react';
import { afterAll, beforeAll, vi } from 'vitest';

// Requests and messages mine at no more than 4 bits here: the regtest node
// takes any difficulty, and the mining is not what these tests are about. The
// waits end on what the page shows, well within these bounds.
export const MINING_WAIT_MS = 240_000;
export const TEST_BOUND_MS = 300_000;

export interface MiningStandIn {
  qn: RunningNode;
  /** The node identity, to act as the other side. */
  node: NodeActor;
}

/** A stand-in for the file's tests, requests mined at the lowered difficulty; `ready` runs once it is up. */
export function miningStandIn(ready?: (node: NodeActor) => Promise<void>): MiningStandIn {
  const running = {} as MiningStandIn;
  beforeAll(async () => {
    vi.stubGlobal('__KORVALENT_TEST_POW_DIFFICULTY__', 4);
    await initWasmForNode();
    running.qn = await startQn();
    running.node = await nodeActor(running.qn);
    await ready?.(running.node);
  });
  afterAll(() => running.qn?.stop());
  return running;
}

/** Stores `who` as the browser identity, as the identity page does. */
export async function storeSeedIdentity(who: SeedActor, keyProvider: KeyProvider): Promise<void> {
  const wasm = await initWasmForNode();
  const kp = wasm.WasmKeypair.fromSeed(who.seed);
  await saveStoredIdentity({ address: kp.address(), publicKey: who.publicKey, seed: bytesToHex(who.seed), createdAt: 1_700_000_000 }, { keyProvider });
  kp.free();
}

interface BrowserIdentityProps {
  endpoint: string;
  keyProvider: KeyProvider;
  sponsorship?: ComponentProps<typeof TestSponsorshipProvider>['value'];
  children: ReactNode;
}

/** The feed's providers over the node at `endpoint`, the identity read from the store. */
export function AsBrowserIdentity({ endpoint, keyProvider, sponsorship, children }: BrowserIdentityProps): ReactNode {
  const store = createParentConfigStore({ nodeFields: 'texts' });
  return (
    <RpcProvider options={{ client: 'feed', parentConfigStore: store, localEndpoint: endpoint, identityStore: { keyProvider } }}>
      <NodeIdentityProvider>
        <IdentityProvider storeOptions={{ keyProvider }} parentConfigStore={store}>
          <TestSponsorshipProvider value={sponsorship}>
            <ToastProvider>{children}</ToastProvider>
          </TestSponsorshipProvider>
        </IdentityProvider>
      </NodeIdentityProvider>
    </RpcProvider>
  );
}
