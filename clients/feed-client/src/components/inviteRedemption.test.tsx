// The identity page's redemption view against the real stand-in: it reads
// the identity just stored (the page hands over no key), claims the link's
// offer and introduces the newcomer to the sponsor; a link whose sponsor is
// not its offer's ends on the error screen with nothing claimed.
import 'fake-indexeddb/auto';
import { cleanup, fireEvent, screen } from '@testing-library/react';
import {
  createInviteLink,
  decodeInviteToken,
  encodeInviteToken,
  getDMSpaceId,
  getSpaceKeyStore,
  indexedDbKeyProvider,
  inviteSponsorLabel,
  resetSpaceKeyStores,
  type InviteTokenPayload,
} from 'korvalent-frontend';
import { cookieCall, seedActor, type SeedActor } from 'korvalent-frontend/testing';
import { afterEach, describe, expect, it } from 'vitest';

import { InviteRedemption } from './InviteRedemption';
import { AsBrowserIdentity, MINING_WAIT_MS, miningStandIn, storeSeedIdentity, TEST_BOUND_MS } from '../testing/browserIdentity';
import { render } from '../testing/render';
import { feedProfile } from '../profile';

const keyProvider = indexedDbKeyProvider('feed-redemption-test');
const running = miningStandIn();
afterEach(() => {
  cleanup();
  localStorage.clear();
  resetSpaceKeyStores();
});

async function redeemAs(who: SeedActor, invite: InviteTokenPayload): Promise<string[]> {
  await storeSeedIdentity(who, keyProvider);
  const done: string[] = [];
  render(
    <AsBrowserIdentity endpoint={running.qn.endpoint} keyProvider={keyProvider} sponsorship={{ isSponsored: null }}>
      <InviteRedemption input="" invite={invite} onDone={() => done.push('done')} />
    </AsBrowserIdentity>,
  );
  return done;
}

describe('the invite redemption view', () => {
  it('claims with the stored identity, sends the introduction and keeps its key', async () => {
    const created = await createInviteLink(running.node.rpc, { publicKey: running.node.publicKey, signer: running.node.signer }, 3);
    const newcomer = seedActor('e7'.repeat(32));
    const done = await redeemAs(newcomer, decodeInviteToken(created.token));
    const heading = await screen.findByRole('heading', { name: /You're in/ }, { timeout: MINING_WAIT_MS });
    expect(heading.textContent).toBe(`You're in \u2014 sponsored by ${inviteSponsorLabel(running.node.publicKey)}`);
    expect(screen.getByText(/We've sent your friend a message request/)).toBeTruthy();
    const pending = await running.node.rpc.call('get_pending_dm_requests', { user_id: running.node.publicKey });
    expect(pending.requests.map((r) => r.requester)).toContain(newcomer.publicKey);
    const keys = getSpaceKeyStore(feedProfile.spaceKeys!);
    await keys.load();
    expect(keys.getInfo(getDMSpaceId(newcomer.publicKey, running.node.publicKey))?.spaceName).toMatch(/ <> /);
    fireEvent.click(screen.getByRole('button', { name: 'Start exploring' }));
    expect(done).toEqual(['done']);
  }, TEST_BOUND_MS);

  it('says where a friend’s message will wait when the introduction could not be sent', async () => {
    const created = await createInviteLink(running.node.rpc, { publicKey: running.node.publicKey, signer: running.node.signer }, 3);
    await cookieCall(running.qn, 'regtest_fail_method', { method: 'request_dm', message: 'Requests are closed' });
    try {
      await redeemAs(seedActor('c4'.repeat(32)), decodeInviteToken(created.token));
      await screen.findByRole('heading', { name: /You're in/ }, { timeout: MINING_WAIT_MS });
    } finally {
      await cookieCall(running.qn, 'regtest_fail_method', { method: 'request_dm' });
    }
    // A browser identity starts no conversation from a profile: the screen points to what it can do.
    const text = screen.getByText(/couldn't start a chat/).textContent ?? '';
    expect(text).toMatch(/their request waits for you under Messages/);
    expect(text).not.toMatch(/profile/);
  }, TEST_BOUND_MS);

  it('refuses a link whose sponsor is not the offer’s and lets the newcomer skip', async () => {
    const created = await createInviteLink(running.node.rpc, { publicKey: running.node.publicKey, signer: running.node.signer }, 5);
    const forged = decodeInviteToken(
      encodeInviteToken({ offer_id: created.offerId, sponsor: seedActor('f8'.repeat(32)).publicKey, net: 'testnet' }),
    );
    const newcomer = seedActor('a9'.repeat(32));
    const done = await redeemAs(newcomer, forged);
    await screen.findByRole('heading', { name: "That invite didn't work" }, { timeout: MINING_WAIT_MS });
    expect(screen.getByRole('alert').textContent).toMatch(/doesn't match its offer/);
    const offer = await running.node.rpc.call('get_sponsorship_offer', { offer_id: created.offerId, caller_pubkey: null });
    expect(offer.slots_remaining).toBe(5);
    fireEvent.click(screen.getByRole('button', { name: 'Skip for now' }));
    expect(done).toEqual(['done']);
  }, TEST_BOUND_MS);
});
