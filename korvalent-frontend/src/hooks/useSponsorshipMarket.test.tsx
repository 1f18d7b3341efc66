// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const rpc = { call: vi.fn() };
vi.mock('../providers/RpcProvider', () => ({ useRpc: () => ({ rpc, connected: true }) }));

const { getNodeQueryClient } = await import('../reads/nodeQueries');
const { useMySponsorshipOffers, useSponsorshipOffers, MY_OFFERS_POLL_MS } = await import('./useSponsorshipMarket');

beforeEach(() => {
  rpc.call.mockReset();
});
afterEach(() => {
  cleanup();
  getNodeQueryClient().clear();
  vi.useRealTimers();
});

const HIDDEN = 'aa'.repeat(32);
const offer = (n: number, sponsor = 'bb'.repeat(32)) => ({
  offer_id: n.toString(16).padStart(32, '0'),
  sponsor_pubkey: sponsor,
  offer_type: 'open',
  slots_total: 1,
  slots_remaining: 1,
  expires_at: 4e9,
  requirements: { min_pow_difficulty: 8, application_required: false },
});

describe('public offers', () => {
  it('the next page starts after what the node returned, hidden offers included', async () => {
    rpc.call.mockImplementation(async (_m: string, p: { offset: number }) =>
      p.offset === 0
        ? { offers: [offer(1), offer(2, HIDDEN.toUpperCase())], total: 3, has_more: true }
        : { offers: [offer(3)], total: 3, has_more: false },
    );
    const { result } = renderHook(() => useSponsorshipOffers({ hideSponsors: new Set([HIDDEN]) }));
    await waitFor(() => expect(result.current.offers).toHaveLength(1));
    await act(() => result.current.loadMore());
    expect(rpc.call.mock.calls.map((c) => c[1])).toEqual([
      { offset: 0, limit: 20, offer_type: null },
      { offset: 2, limit: 20, offer_type: null },
    ]);
    // The cache hands the page to the view on its next turn.
    await waitFor(() => expect(result.current.offers.map((o) => o.offer_id)).toEqual([offer(1).offer_id, offer(3).offer_id]));
    expect(result.current.hasMore).toBe(false);
  });

  it('a failure shows the transport text', async () => {
    rpc.call.mockRejectedValue(new Error('HTTP 503: Service Unavailable'));
    const { result } = renderHook(() => useSponsorshipOffers());
    await waitFor(() => expect(result.current.error).toBe('HTTP 503: Service Unavailable'));
  });
});

describe('own offers', () => {
  const identity = { publicKey: 'cc'.repeat(32), signer: { sign: async () => new Uint8Array(64) } };
  it.each([
    [false, 2],
    [true, 1],
  ])('with every offer expired %s, the poll asks %d times in one period', async (expired, calls) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    rpc.call.mockResolvedValue({
      offers: [{ offer_id: '0'.repeat(32), offer_type: 'open', slots_total: 2, slots_claimed: 0, slots_pending: 2, expires_at: 1, is_expired: expired }],
    });
    const { result } = renderHook(() => useMySponsorshipOffers(identity));
    await waitFor(() => expect(result.current.offers).toHaveLength(1));
    expect(result.current.totalPendingClaims).toBe(2);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(MY_OFFERS_POLL_MS);
    });
    expect(rpc.call).toHaveBeenCalledTimes(calls);
  });

  it('a signer that yields nothing is "Failed to sign request" and sends nothing', async () => {
    const { result } = renderHook(() => useMySponsorshipOffers({ ...identity, signer: { sign: async () => null } }));
    await waitFor(() => expect(result.current.error).toBe('Failed to sign request'));
    expect(rpc.call).not.toHaveBeenCalled();
  });
});
