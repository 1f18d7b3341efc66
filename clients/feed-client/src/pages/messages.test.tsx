// The inbox and a conversation against the real stand-in, as a browser
// identity: a request from another account is accepted, the conversation
// row carries the key store's name, and messages go out sealed and read back.
import 'fake-indexeddb/auto';
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import {
  bytesToHex,
  declineDm,
  getSpaceKeyStore,
  indexedDbKeyProvider,
  initRpc,
  isPrivateEncrypted,
  requestDm,
  resetSpaceKeyStores,
  stripTitleSeparator,
  truncateKey,
} from 'korvalent-frontend';
import { seedActor, sponsorThroughMarket, type SeedActor } from 'korvalent-frontend/testing';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterAll, describe, expect, it } from 'vitest';

import { DmConversation, Messages, NODE_MODE_NOTE } from './Messages';
import { AsBrowserIdentity, MINING_WAIT_MS, miningStandIn, storeSeedIdentity, TEST_BOUND_MS } from '../testing/browserIdentity';
import { render } from '../testing/render';
import { feedProfile } from '../profile';

const keyProvider = indexedDbKeyProvider('feed-messages-test');
let alice: SeedActor;
let bob: SeedActor;

const running = miningStandIn(async (node) => {
  alice = seedActor('a1'.repeat(32));
  bob = seedActor('b2'.repeat(32));
  await sponsorThroughMarket(node, alice, bob);
});
afterAll(() => cleanup());

function Where(): ReactNode {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function renderAs(start: string) {
  return render(
    <AsBrowserIdentity endpoint={running.qn.endpoint} keyProvider={keyProvider}>
      <MemoryRouter initialEntries={[start]}>
        <Routes>
          <Route path="/dm" element={<Messages />} />
          <Route path="/dm/:spaceId" element={<DmConversation />} />
        </Routes>
        <Where />
      </MemoryRouter>
    </AsBrowserIdentity>,
  );
}

/** Bob's browser identity, stored as the identity page stores one. */
async function asBob(): Promise<void> {
  localStorage.clear();
  await storeSeedIdentity(bob, keyProvider);
}

describe('direct messages', () => {
  it('accepts a request, names the conversation from the key store, and exchanges sealed messages', async () => {
    await asBob();
    const aliceRpc = initRpc({ endpoint: running.qn.endpoint, seed: bytesToHex(alice.seed), publicKey: alice.publicKey });
    const asAlice = { publicKey: alice.publicKey, seed: alice.seed, sign: (m: Uint8Array) => alice.signer.sign(m) };
    const sent = await requestDm(aliceRpc, asAlice, bob.publicKey);

    renderAs('/dm');
    await screen.findByRole('heading', { name: 'Pending Requests (1)' }, { timeout: MINING_WAIT_MS });
    expect(screen.getByText(truncateKey(alice.publicKey))).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Accept' }));
    // While the acceptance runs nothing else can be answered.
    expect((screen.getByRole('button', { name: 'Decline' }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(screen.getByTestId('where').textContent).toMatch(/^\/dm\/.+/), { timeout: MINING_WAIT_MS });
    const bobKeys = getSpaceKeyStore(feedProfile.spaceKeys!);
    await bobKeys.load();
    expect(bobKeys.getKey(sent.spaceId)).toEqual(sent.spaceKey);

    // Bob writes; the node holds only the envelope, which Alice's key opens.
    const draft = await screen.findByPlaceholderText('Write a message...', {}, { timeout: MINING_WAIT_MS });
    fireEvent.change(draft, { target: { value: 'Hello Alice' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    await screen.findByText('Hello Alice', {}, { timeout: MINING_WAIT_MS });
    const listed = await aliceRpc.call('list_space_content', { space_id: sent.spaceId, limit: 10, offset: 0, sort: 'recent' });
    expect(listed.items).toHaveLength(1);
    const body = stripTitleSeparator(listed.items[0]!.body ?? '');
    expect(isPrivateEncrypted(body)).toBe(true);
    expect(listed.items[0]!.body).not.toContain('Hello Alice');
    cleanup();

    // The inbox names the conversation as the key store does, never by what the node holds.
    renderAs('/dm');
    const row = await screen.findByRole('link', { name: /<>/ }, { timeout: MINING_WAIT_MS });
    expect(row.textContent).toContain(`${truncateKey(bob.publicKey)} <> ${truncateKey(alice.publicKey)}`);
    expect(screen.getByRole('heading', { name: 'Conversations (1)' })).toBeTruthy();
    cleanup();
    resetSpaceKeyStores();
  }, TEST_BOUND_MS);

  it('declining removes a request; accepting one already answered elsewhere shows the refusal and keeps the page', async () => {
    await asBob();
    const carol = seedActor('c3'.repeat(32));
    const dave = seedActor('d4'.repeat(32));
    await sponsorThroughMarket(running.node, carol, dave);
    for (const who of [carol, dave]) {
      const rpc = initRpc({ endpoint: running.qn.endpoint, seed: bytesToHex(who.seed), publicKey: who.publicKey });
      await requestDm(rpc, { publicKey: who.publicKey, seed: who.seed, sign: (m) => who.signer.sign(m) }, bob.publicKey);
    }
    renderAs('/dm');
    await screen.findByRole('heading', { name: 'Pending Requests (2)' }, { timeout: MINING_WAIT_MS });
    const rowOf = (who: SeedActor) => screen.getByText(truncateKey(who.publicKey)).closest('li')!;
    fireEvent.click(within(rowOf(carol)).getByRole('button', { name: 'Decline' }));
    await screen.findByRole('heading', { name: 'Pending Requests (1)' }, { timeout: MINING_WAIT_MS });

    // Dave's request is answered from another device before this page's Accept.
    const bobRpc = initRpc({ endpoint: running.qn.endpoint, seed: bytesToHex(bob.seed), publicKey: bob.publicKey });
    await declineDm(bobRpc, { publicKey: bob.publicKey, seed: bob.seed, sign: (m) => bob.signer.sign(m) }, dave.publicKey);
    fireEvent.click(within(rowOf(dave)).getByRole('button', { name: 'Accept' }));
    expect((await screen.findByRole('alert', {}, { timeout: MINING_WAIT_MS })).textContent).toMatch(/No pending DM request/);
    expect(screen.getByTestId('where').textContent).toBe('/dm');
    cleanup();
    resetSpaceKeyStores();
  }, TEST_BOUND_MS);

  it('without a browser identity the page says plainly that it cannot serve direct messages', async () => {
    localStorage.clear();
    renderAs('/dm');
    expect(await screen.findByText(NODE_MODE_NOTE)).toBeTruthy();
    cleanup();
  }, TEST_BOUND_MS);
});
