// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ed25519 } from '@noble/curves/ed25519.js';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { initWasmForNode } from '../testing/wasm-node';

const rpc = { call: vi.fn() };
vi.mock('../providers/RpcProvider', () => ({ useRpc: () => ({ rpc, connected: true }) }));

const { SponsorshipPage, CreateOfferModal, GetSponsoredModal } = await import('../components/SponsorshipMarket');
const m = await import('./market');
const { getNodeQueryClient } = await import('../reads/nodeQueries');
const { CLIENT_PROFILES, profileWrapper } = await import('../testing/clientProfiles');

beforeEach(() => {
  rpc.call.mockReset();
});
afterEach(() => {
  cleanup();
  getNodeQueryClient().clear();
});

const NOW = 1_800_000_000;

describe('texts', () => {
  it.each([
    [NOW, 'expired', 'expired'],
    [NOW + 86_400 + 3 * 3_600, 'in 1d 3h', 'in 1 day'],
    [NOW + 3 * 86_400, 'in 3d 0h', 'in 3 days'],
    [NOW + 3_600, 'in 1h', 'in 1 hour'],
    [NOW + 5 * 3_600, 'in 5h', 'in 5 hours'],
    [NOW + 600, 'in 10m', 'in 0 hours'],
  ])('expiry %d reads %s on the card and %s in the claim dialog', (at, card, dialog) => {
    expect(m.formatTimeRemaining(at, NOW)).toBe(card);
    expect(m.claimExpiresText(at, NOW)).toBe(dialog);
  });

  it.each([
    ['probationary', 'Probationary (180-day trial)', 'Probationary (180-day trial period)', 'Probationary'],
    ['open', 'Open (full sponsorship)', 'Open (full sponsorship)', 'Open'],
    ['conditional', 'Conditional', 'Open (full sponsorship)', 'Open'],
  ])('%s labels', (type, card, claim, chat) => {
    expect([m.offerTypeLabel(type, 'card'), m.offerTypeLabel(type, 'claim'), m.offerTypeLabel(type, 'list')]).toEqual([card, claim, chat]);
  });

  it.each([
    ['0', m.OFFER_SLOTS, 1],
    ['11', m.OFFER_SLOTS, 10],
    ['x', m.OFFER_SLOTS, 1],
    ['x', m.OFFER_DAYS, 7],
    ['400', m.OFFER_DAYS, 365],
    ['3', m.OFFER_DIFFICULTY, 8],
    ['255', m.OFFER_DIFFICULTY, 23],
    ['x', m.OFFER_DIFFICULTY, 8],
  ])('field input %s clamps to %d', (input, range, value) => {
    expect(m.clampField(input, range)).toBe(value);
  });

  it('the difficulty stops at what the claim budget reaches and says why; no reference text in any hint', () => {
    expect(2 ** m.MAX_REACHABLE_CLAIM_DIFFICULTY).toBeLessThanOrEqual(10_000_000);
    for (const client of ['forum', 'feed'] as const) {
      expect(m.difficultyHint(CLIENT_PROFILES[client].sponsorshipMarket)).toContain('(8-23)');
      expect(m.difficultyHint(CLIENT_PROFILES[client].sponsorshipMarket)).toContain('10,000,000 attempts');
      expect(m.difficultyHint(CLIENT_PROFILES[client].sponsorshipMarket)).not.toMatch(/\([A-Z]+_\d+\)|\d+\.\d+/);
    }
  });

  it('hidden sponsors match whatever the case; the default set hides nothing', () => {
    const key = 'ab'.repeat(32);
    expect(m.isHiddenSponsor(key)).toBe(false);
    expect(m.isHiddenSponsor(key.toUpperCase(), new Set([key]))).toBe(true);
  });
});

describe('the claim stage machine', () => {
  const run = (events: Parameters<typeof m.claimReducer>[1][]) => events.reduce(m.claimReducer, m.INITIAL_CLAIM_STATE);
  it.each([
    ['feed success confirms', [{ type: 'start' }, { type: 'submitting' }, { type: 'success', confirms: CLIENT_PROFILES.feed.sponsorshipMarket.confirmsClaim }], 'confirmed', null],
    ['forum success closes', [{ type: 'start' }, { type: 'submitting' }, { type: 'success', confirms: CLIENT_PROFILES.forum.sponsorshipMarket.confirmsClaim }], 'closed', null],
    ['a failure returns to idle with its text', [{ type: 'start' }, { type: 'failure', message: 'RPC Error -32602: Offer expired' }], 'idle', 'RPC Error -32602: Offer expired'],
    ['a cancelled run shows nothing', [{ type: 'start' }, { type: 'failure', message: 'Mining cancelled' }], 'idle', null],
    ['no closing while mining', [{ type: 'start' }, { type: 'close' }], 'mining', null],
    ['no closing while submitting', [{ type: 'start' }, { type: 'submitting' }, { type: 'close' }], 'submitting', null],
    ['an opening resets', [{ type: 'start' }, { type: 'failure', message: 'x' }, { type: 'open' }], 'idle', null],
  ] as const)('%s', (_name, events, stage, error) => {
    const state = run(events as never);
    expect(state.stage).toBe(stage);
    expect(state.error).toBe(error);
  });

  it('the bar stops at 95 per cent', () => {
    expect(m.claimBarPercent(2_500)).toBe(50);
    expect(m.claimBarPercent(50_000)).toBe(95);
  });
});

const seed = new Uint8Array(32).fill(9);
const identity = {
  publicKey: Array.from(ed25519.getPublicKey(seed), (b) => b.toString(16).padStart(2, '0')).join(''),
  signer: { sign: async (msg: Uint8Array) => ed25519.sign(msg, seed) },
};
const OFFER_ID = '0f'.repeat(16);
const CLAIMANT = 'ee'.repeat(32);

function node(handlers: Record<string, (params: Record<string, unknown>) => unknown>) {
  rpc.call.mockImplementation(async (method: string, params: Record<string, unknown>) => {
    const h = handlers[method];
    if (!h) throw new Error(`unexpected ${method}`);
    return h(params);
  });
}

let ADDRESS = '';
beforeAll(async () => {
  const wasm = await initWasmForNode();
  ADDRESS = wasm.encode_address(ed25519.getPublicKey(seed));
  expect(ADDRESS.startsWith('vx1')).toBe(true);
});

describe('the page with a refusing node', () => {
  it.each([
    ['Approve', 'approve_sponsorship_claim'],
    ['Reject', 'reject_sponsorship_claim'],
  ])('a refused %s shows the node text', async (button, method) => {
    node({
      list_sponsorship_offers: () => ({ offers: [], total: 0, has_more: false }),
      list_my_sponsorship_offers: () => ({
        offers: [{ offer_id: OFFER_ID, offer_type: 'open', slots_total: 2, slots_claimed: 0, slots_pending: 1, expires_at: 4e9, is_expired: false }],
      }),
      get_sponsorship_offer: () => ({
        offer_id: OFFER_ID, sponsor_pubkey: identity.publicKey, offer_type: 'open', slots_total: 2, slots_remaining: 2, expires_at: 4e9,
        requirements: { min_pow_difficulty: 8, application_required: false },
        pending_claims: [{ claimant_pubkey: CLAIMANT, claimed_at: NOW, application_text: 'hello there' }],
      }),
      [method]: () => {
        throw new Error('RPC Error -32005: Claim not found: no pending claim of this claimant');
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <SponsorshipPage identity={identity} isSponsored={true} sponsorPubkey={null} detail={null} pendingClaim={null} confirm={() => true} />,
      { wrapper: profileWrapper('feed') },
    );
    fireEvent.click(await screen.findByText('View Claims (1)'));
    await screen.findByText('hello there');
    fireEvent.click(screen.getByText(button));
    expect((await screen.findByRole('alert')).textContent).toContain('Claim not found: no pending claim of this claimant');
  });

  it('a refused cancel shows the node text; the empty lists say so', async () => {
    node({
      list_sponsorship_offers: () => ({ offers: [], total: 0, has_more: false }),
      list_my_sponsorship_offers: () => ({
        offers: [{ offer_id: OFFER_ID, offer_type: 'probationary', slots_total: 1, slots_claimed: 0, slots_pending: 0, expires_at: 4e9, is_expired: false }],
      }),
      cancel_sponsorship_offer: () => {
        throw new Error('RPC Error -32005: Offer not found');
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <SponsorshipPage identity={identity} isSponsored={false} sponsorPubkey={null} detail={null} pendingClaim={null} confirm={() => true} />,
      { wrapper: profileWrapper('forum') },
    );
    await screen.findByText('No open offers to claim');
    // The identity in the host's address form, never the bare hex key.
    const shown = [...document.querySelectorAll('.kv-copy-key code')].map((c) => c.textContent);
    expect(shown.length).toBeGreaterThan(0);
    expect(shown.every((t) => t === ADDRESS)).toBe(true);
    fireEvent.click(screen.getByText('Sponsor Others'));
    fireEvent.click(await screen.findByText('Cancel Offer'));
    expect(screen.getByText('Sponsor: You')).toBeTruthy();
    expect((await screen.findByRole('alert')).textContent).toContain('RPC Error -32005: Offer not found');
  });

  it('the create form opened again shows its defaults', async () => {
    const { rerender } = render(<CreateOfferModal isOpen identity={identity} onClose={() => {}} onSuccess={() => {}} />, { wrapper: profileWrapper('feed') });
    const difficulty = screen.getByLabelText(/Minimum PoW Difficulty/) as HTMLInputElement;
    fireEvent.change(difficulty, { target: { value: '99' } });
    fireEvent.focusOut(difficulty);
    expect(difficulty.value).toBe('23');
    rerender(<CreateOfferModal isOpen={false} identity={identity} onClose={() => {}} onSuccess={() => {}} />);
    rerender(<CreateOfferModal isOpen identity={identity} onClose={() => {}} onSuccess={() => {}} />);
    expect((screen.getByLabelText(/Minimum PoW Difficulty/) as HTMLInputElement).value).toBe('8');
  });
});

describe("the chat's find-a-sponsor dialog", () => {
  const summary = (sponsor: string, extra: Record<string, unknown> = {}) => ({
    offer_id: sponsor.slice(0, 32), sponsor_pubkey: sponsor, offer_type: 'probationary', slots_total: 3, slots_remaining: 2, expires_at: 4e9,
    requirements: { min_pow_difficulty: 8, application_required: false }, ...extra,
  });
  it('drops the own offer, asks for a note where required, and an instant approval says so', async () => {
    node({
      list_sponsorship_offers: () => ({
        offers: [
          summary(identity.publicKey.toUpperCase()),
          summary('ab'.repeat(32), { requirements: { min_pow_difficulty: 8, application_required: true } }),
          summary('cd'.repeat(32), { auto_approve: true }),
        ],
        total: 3, has_more: false,
      }),
      claim_sponsorship_offer: (p) => ({ status: p.offer_id === 'cd'.repeat(16) ? 'approved' : 'pending' }),
    });
    const notify = vi.fn();
    const onClaimed = vi.fn();
    const onClose = vi.fn();
    render(<GetSponsoredModal isOpen identity={identity} notify={notify} onClaimed={onClaimed} onClose={onClose} />, { wrapper: profileWrapper('chat') });
    await screen.findByText('Probationary · 2/3 slots · instant');
    expect(screen.getAllByText('Claim')).toHaveLength(2);
    expect(document.body.textContent).not.toMatch(/\([A-Z]+_\d+\)/);
    fireEvent.click(screen.getAllByText('Claim')[0]!);
    expect((await screen.findByRole('alert')).textContent).toBe('This sponsor requires an application. Add a short note below first.');
    fireEvent.click(screen.getAllByText('Claim')[1]!);
    await vi.waitFor(() => expect(onClaimed).toHaveBeenCalledWith(true), { timeout: 30_000 });
    expect(notify).toHaveBeenCalledWith('success', 'You are now sponsored! You can post, reply, and react.');
    expect(onClose).toHaveBeenCalled();
  });
});
