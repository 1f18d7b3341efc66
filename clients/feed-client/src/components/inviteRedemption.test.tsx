// The identity page's redemption view against the real stand-in: it reads
// the identity just stored (the page hands over no key), claims the link's
// offer and introduces the newcomer to the sponsor; a link whose sponsor is
// not its offer's ends on the error screen with nothing claimed.
import 'fake-indexeddb/auto';
import { cleanup, fireEvent, screen } from '@testing-library/react';
import {
  IdentityProvider,
  NodeIdentityProvider,
  RpcProvider,
  ToastProvider,
  bytesToHex,
  createInviteLink,
  createParentConfigStore,
  decodeInviteToken,
  encodeInviteToken,
  getDMSpaceId,
  getSpaceKeyStore,
  indexedDbKeyProvider,
  inviteSponsorLabel,
  resetSpaceKeyStores,
  saveStoredIdentity,
  type InviteTokenPayload,
} from 'korvalent-frontend';
import {
  TestSponsorshipProvider,
  initWasmForNode,
  nodeActor,
  seedActor,
  startQn,
  type NodeActor,
  type RunningNode,
  type SeedActor,
} from 'korvalent-frontend/testing';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { InviteRedemption } from './InviteRedemption';
import { render } from '../testing/render';
import { feedProfile } from '../profile';

// Requests and messages mine at no more than 4 bits here: the regtest node
// takes any difficulty, and the mining is not what these tests are about. The
// waits end on what the page shows, well within these bounds.
const MINING_WAIT_MS = 240_000;
const TEST_BOUND_MS = 300_000;
const keyProvider = indexedDbKeyProvider('feed-redemption-test');
let qn: RunningNode;
let node: NodeActor;

beforeAll(async () => {
  vi.stubGlobal('__KORVALENT_TEST_POW_DIFFICULTY__', 4);
  await initWasmForNode();
  qn = await startQn();
  node = await nodeActor(qn);
});
afterAll(() => qn?.stop());
afterEach(() => {
  cleanup();
  localStorage.clear();
  resetSpaceKeyStores();
});

async function redeemAs(who: SeedActor, invite: InviteTokenPayload): Promise<string[]> {
  const wasm = await initWasmForNode();
  const kp = wasm.WasmKeypair.fromSeed(who.seed);
  await saveStoredIdentity({ address: kp.address(), publicKey: who.publicKey, seed: bytesToHex(who.seed), createdAt: 1_700_000_000 }, { keyProvider });
  kp.free();
  const done: string[] = [];
  const store = createParentConfigStore({ nodeFields: 'texts' });
  render(
    <RpcProvider options={{ client: 'feed', parentConfigStore: store, localEndpoint: qn.endpoint, identityStore: { keyProvider } }}>
      <NodeIdentityProvider>
        <IdentityProvider storeOptions={{ keyProvider }} parentConfigStore={store}>
          <TestSponsorshipProvider value={{ isSponsored: null }}>
            <ToastProvider>
              <InviteRedemption input="" invite={invite} onDone={() => done.push('done')} />
            </ToastProvider>
          </TestSponsorshipProvider>
        </IdentityProvider>
      </NodeIdentityProvider>
    </RpcProvider>,
  );
  return done;
}

describe('the invite redemption view', () => {
  it('claims with the stored identity, sends the introduction and keeps its key', async () => {
    const created = await createInviteLink(node.rpc, { publicKey: node.publicKey, signer: node.signer }, 3);
    const newcomer = seedActor('e7'.repeat(32));
    const done = await redeemAs(newcomer, decodeInviteToken(created.token));
    const heading = await screen.findByRole('heading', { name: /You're in/ }, { timeout: MINING_WAIT_MS });
    expect(heading.textContent).toBe(`You're in \u2014 sponsored by ${inviteSponsorLabel(node.publicKey)}`);
    expect(screen.getByText(/We've sent your friend a message request/)).toBeTruthy();
    const pending = await node.rpc.call('get_pending_dm_requests', { user_id: node.publicKey });
    expect(pending.requests.map((r) => r.requester)).toContain(newcomer.publicKey);
    const keys = getSpaceKeyStore(feedProfile.spaceKeys!);
    await keys.load();
    expect(keys.getInfo(getDMSpaceId(newcomer.publicKey, node.publicKey))?.spaceName).toMatch(/ <> /);
    fireEvent.click(screen.getByRole('button', { name: 'Start exploring' }));
    expect(done).toEqual(['done']);
  }, TEST_BOUND_MS);

  it('refuses a link whose sponsor is not the offer’s and lets the newcomer skip', async () => {
    const created = await createInviteLink(node.rpc, { publicKey: node.publicKey, signer: node.signer }, 5);
    const forged = decodeInviteToken(
      encodeInviteToken({ offer_id: created.offerId, sponsor: seedActor('f8'.repeat(32)).publicKey, net: 'testnet' }),
    );
    const newcomer = seedActor('a9'.repeat(32));
    const done = await redeemAs(newcomer, forged);
    await screen.findByRole('heading', { name: "That invite didn't work" }, { timeout: MINING_WAIT_MS });
    expect(screen.getByRole('alert').textContent).toMatch(/doesn't match its offer/);
    const offer = await node.rpc.call('get_sponsorship_offer', { offer_id: created.offerId, caller_pubkey: null });
    expect(offer.slots_remaining).toBe(5);
    fireEvent.click(screen.getByRole('button', { name: 'Skip for now' }));
    expect(done).toEqual(['done']);
  }, TEST_BOUND_MS);
});
