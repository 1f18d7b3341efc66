// The market through the real stand-in: offers created by the node
// identity, claimed by browser identities with application text, then
// approved, rejected or cancelled, each with its signed record.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { nodeActor, seedActor, type NodeActor } from '../testing/actions';
import { startQn, type RunningNode } from '../testing/qn';
import {
  DEFAULT_OFFER_FORM,
  approveSponsorshipClaim,
  cancelSponsorshipOffer,
  claimSponsorshipOffer,
  createSponsorshipOffer,
  getSponsorshipOffer,
  listMySponsorshipOffers,
  listSponsorshipOffers,
  rejectSponsorshipClaim,
} from './market';
import { bytesToHex } from '../shared/encoding';
import { buildClaimRecord, mineClaimPow } from '../ids/identifiers';
import { getSponsorshipInfo } from './sponsorship';
import { CLIENT_PROFILES } from '../testing/clientProfiles';

let qn: RunningNode;
let node: NodeActor;
const sponsor = () => ({ publicKey: node.publicKey, signer: node.signer });

beforeAll(async () => {
  qn = await startQn();
  node = await nodeActor(qn);
});
afterAll(() => qn?.stop());

describe('the market through the stand-in', () => {
  it('an open offer claimed with application text and approved; another claim rejected', async () => {
    const form = { ...DEFAULT_OFFER_FORM, offerType: 'open' as const, slots: 2, applicationRequired: true };
    const { offer_id } = await createSponsorshipOffer(node.rpc, sponsor(), form, CLIENT_PROFILES.feed.sponsorshipMarket);
    const listed = await listSponsorshipOffers(node.rpc);
    const offer = listed.offers.find((o) => o.offer_id === offer_id)!;
    expect(offer).toMatchObject({ offer_type: 'open', slots_total: 2, requirements: { min_pow_difficulty: 8, application_required: true } });

    const alice = seedActor('a1'.repeat(32));
    const bob = seedActor('b2'.repeat(32));
    expect(await claimSponsorshipOffer(node.rpc, alice, offer, '  I write about birds  ')).toMatchObject({ status: 'pending' });
    await expect(claimSponsorshipOffer(node.rpc, bob, offer, '   ')).rejects.toThrow(/Application text is required/);
    await claimSponsorshipOffer(node.rpc, bob, offer, 'me too');

    const detail = await getSponsorshipOffer(node.rpc, offer_id, node.publicKey);
    expect(detail.pending_claims).toEqual(
      expect.arrayContaining([
        expect.objectContaining({ claimant_pubkey: alice.publicKey, application_text: 'I write about birds' }),
        expect.objectContaining({ claimant_pubkey: bob.publicKey, application_text: 'me too' }),
      ]),
    );
    const mine = await listMySponsorshipOffers(node.rpc, sponsor());
    expect(mine.offers.find((o) => o.offer_id === offer_id)).toMatchObject({ slots_pending: 2, slots_claimed: 0, is_expired: false });

    expect(await approveSponsorshipClaim(node.rpc, sponsor(), offer_id, alice.publicKey)).toMatchObject({ success: true });
    expect(await rejectSponsorshipClaim(node.rpc, sponsor(), offer_id, bob.publicKey)).toMatchObject({ success: true });
    expect((await getSponsorshipInfo(node.rpc, alice.publicKey)).is_sponsored).toBe(true);
    expect((await getSponsorshipInfo(node.rpc, bob.publicKey)).is_sponsored).toBe(false);
    // A decision already made is not made again.
    await expect(rejectSponsorshipClaim(node.rpc, sponsor(), offer_id, alice.publicKey)).rejects.toThrow(/no pending claim/);
  });

  it('a cancelled offer is gone; a claim on it and a decision by someone else are refused', async () => {
    const { offer_id } = await createSponsorshipOffer(node.rpc, sponsor(), { ...DEFAULT_OFFER_FORM, slots: 3 }, CLIENT_PROFILES.forum.sponsorshipMarket);
    const offer = (await getSponsorshipOffer(node.rpc, offer_id, null));
    const carol = seedActor('c3'.repeat(32));
    await claimSponsorshipOffer(node.rpc, carol, offer, '');
    await expect(approveSponsorshipClaim(node.rpc, carol, offer_id, carol.publicKey)).rejects.toThrow(/not the sponsor/);
    expect(await cancelSponsorshipOffer(node.rpc, sponsor(), offer_id)).toMatchObject({ success: true });
    await expect(getSponsorshipOffer(node.rpc, offer_id, null)).rejects.toThrow(/Offer not found/);
    await expect(claimSponsorshipOffer(node.rpc, seedActor('d4'.repeat(32)), offer, '')).rejects.toThrow(/Offer not found/);
  });

  it('a claim puzzle solution serves one claim only', async () => {
    const { offer_id } = await createSponsorshipOffer(node.rpc, sponsor(), { ...DEFAULT_OFFER_FORM, slots: 2 }, CLIENT_PROFILES.forum.sponsorshipMarket);
    const pow = await mineClaimPow(8);
    const claimWith = async (who: ReturnType<typeof seedActor>) => {
      const timestamp = Math.floor(Date.now() / 1000);
      const signature = await who.signer.sign(buildClaimRecord(offer_id, who.publicKey, timestamp, pow.output));
      return node.rpc.call('claim_sponsorship_offer', {
        offer_id,
        claimant_pubkey: who.publicKey,
        application_text: null,
        pow_nonce: pow.nonce,
        pow_difficulty: 8,
        pow_nonce_space: bytesToHex(pow.nonceSpace),
        pow_hash: bytesToHex(pow.output),
        signature: bytesToHex(signature!),
        timestamp,
      });
    };
    await expect(claimWith(seedActor('e5'.repeat(32)))).resolves.toMatchObject({ status: 'pending' });
    await expect(claimWith(seedActor('f6'.repeat(32)))).rejects.toThrow(/claim puzzle solution was already used/);
  });
});
