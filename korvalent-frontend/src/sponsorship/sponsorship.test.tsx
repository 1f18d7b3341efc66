// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { FixedSponsorshipBanner, InlineSponsorshipBanner, SponsoredBadge } from '../components/Sponsorship';
import { SponsorshipProvider, useIsSponsored, useSponsorship } from '../providers/SponsorshipProvider';
import type { ClientName } from '../client/profile';
import { CLIENT_PROFILES, profileWrapper } from '../testing/clientProfiles';
import { until } from '../testing/dom';
import { TestClientProfile } from '../testing/providers';
import { isSponsoredResult, notifySponsorshipChanged, runGated, type GatedAction, type SponsorshipRpc } from './sponsorship';
import type { SponsorshipInfo } from '../types/node';
import { getNodeQueryClient } from '../reads/nodeQueries';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  getNodeQueryClient().clear();
});

const KEY = 'ab'.repeat(32);
const INFO: Record<string, SponsorshipInfo> = {
  sponsored: { is_sponsored: true, is_genesis: false },
  unsponsored: { is_sponsored: false, is_genesis: false },
  genesis: { is_sponsored: false, is_genesis: true },
};

function fakeRpc(answer: () => Promise<unknown>) {
  const call = vi.fn(async (method: string) => {
    if (method === 'get_my_claim_status') return { has_pending_claim: false };
    return answer();
  });
  return { rpc: { call } as unknown as SponsorshipRpc, call };
}

describe('the gate, per client and state', () => {
  const actions: Array<[ClientName, GatedAction]> = [
    ['forum', 'post'],
    ['feed', 'reply'],
    ['chat', 'post'],
    ['wiki', 'editPage'],
  ];
  it.each(actions.flatMap(([c, a]) => (['sponsored', 'unsponsored', 'undetermined', 'genesis'] as const).map((s) => [c, a, s] as const)))(
    '%s %s while %s',
    async (client, action, state) => {
      const flag = state === 'undetermined' ? null : isSponsoredResult(INFO[state]!, CLIENT_PROFILES[client].sponsorship);
      const mine = vi.fn(async () => 'nonce');
      const send = vi.fn(async () => 'sent');
      const outcome = await runGated(CLIENT_PROFILES[client].sponsorGate, action, flag, async () => {
        await mine();
        return send();
      });
      // Genesis counts as sponsored in the chat and wiki only.
      const refused = state === 'unsponsored' || (state === 'genesis' && (client === 'forum' || client === 'feed'));
      expect(outcome.refused !== null).toBe(refused);
      expect(mine).toHaveBeenCalledTimes(refused ? 0 : 1);
      expect(send).toHaveBeenCalledTimes(refused ? 0 : 1);
      if (refused) expect(outcome.refused).toMatch(/^You need a sponsor before you can /);
    },
  );
});

describe('SponsorshipProvider', () => {
  const wrap = (rpc: SponsorshipRpc, client: 'forum' | 'feed', connected = true) =>
    function Wrapper({ children }: { children?: React.ReactNode }) {
      return (
        <TestClientProfile profile={CLIENT_PROFILES[client]}>
          <SponsorshipProvider connection={{ rpc, connected, authReady: true }} publicKey={KEY}>
            {children}
          </SponsorshipProvider>
        </TestClientProfile>
      );
    };

  it('a failing node counts as unsponsored and is asked again at the interval', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const { rpc, call } = fakeRpc(() => Promise.reject(new Error('node down')));
    const { result } = renderHook(() => useSponsorship(), { wrapper: wrap(rpc, 'feed') });
    await until(() => result.current.hasChecked);
    expect(result.current.isSponsored).toBe(false);
    expect(result.current.error).toBe('node down');
    const before = call.mock.calls.length;
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(call.mock.calls.length).toBeGreaterThan(before);
  });

  it('a re-check keeps the state shown, and the pending claim is read only while unsponsored', async () => {
    let answer: () => Promise<SponsorshipInfo> = async () => INFO.unsponsored!;
    const { rpc, call } = fakeRpc(() => answer());
    const { result } = renderHook(() => useSponsorship(), { wrapper: wrap(rpc, 'feed') });
    await until(() => result.current.hasChecked && !result.current.isChecking);
    expect(result.current.isSponsored).toBe(false);
    expect(call.mock.calls.map(([m]) => m)).toEqual(['get_sponsorship_info', 'get_my_claim_status']);

    let answerNow: (info: SponsorshipInfo) => void = () => undefined;
    answer = () => new Promise((resolve) => (answerNow = resolve));
    let refreshed!: Promise<void>;
    act(() => {
      refreshed = result.current.refresh();
    });
    await until(() => result.current.isChecking);
    expect(result.current).toMatchObject({ hasChecked: true, isSponsored: false, error: null });
    await act(async () => {
      answerNow(INFO.sponsored!);
      await refreshed;
    });
    await until(() => !result.current.isChecking);
    expect(result.current).toMatchObject({ hasChecked: true, isChecking: false, isSponsored: true, pendingClaim: null });
    expect(call.mock.calls.map(([m]) => m)).toEqual(['get_sponsorship_info', 'get_my_claim_status', 'get_sponsorship_info']);
  });

  it('sends nothing and stays undetermined while not connected', () => {
    const { rpc, call } = fakeRpc(() => Promise.resolve(INFO.sponsored));
    const { result } = renderHook(() => useSponsorship(), { wrapper: wrap(rpc, 'forum', false) });
    expect(result.current.isSponsored).toBeNull();
    expect(call).not.toHaveBeenCalled();
  });

  it('fails outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(() => useSponsorship())).toThrow('useSponsorship must be used within a SponsorshipProvider');
  });
});

describe('banners', () => {
  const base = { identityValid: true, isSponsored: false, hasChecked: true, pendingClaim: null, onOpen: () => undefined };

  it('the forum banner stays up during a re-check and hides only during the first check', () => {
    const as = (client: ClientName, banner: React.ReactNode) => <TestClientProfile profile={CLIENT_PROFILES[client]}>{banner}</TestClientProfile>;
    const { rerender } = render(as('forum', <FixedSponsorshipBanner {...base} isChecking />));
    expect(screen.getByRole('alert').textContent).toContain('Your identity is not sponsored.');
    rerender(as('forum', <FixedSponsorshipBanner {...base} isChecking hasChecked={false} />));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.documentElement.style.getPropertyValue('--banner-offset')).toBe('0px');
    // The feed's stays up and, as the forum's, reserves its measured height (none in this page without layout).
    rerender(as('feed', <FixedSponsorshipBanner {...base} isChecking hasChecked={false} />));
    expect(screen.getByRole('alert')).toBeTruthy();
    expect(document.documentElement.style.getPropertyValue('--banner-offset')).toBe('0px');
  });

  it('a pending claim changes the text and the button', () => {
    const claim = { offerId: 'aa', claimedAt: 1, offerExpiresAt: 2, sponsorPubkey: '' };
    render(<FixedSponsorshipBanner {...base} isChecking={false} pendingClaim={claim} />, { wrapper: profileWrapper('feed') });
    expect(screen.getByText('Your claim is pending review.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'View Status' })).toBeTruthy();
  });

  it("after an instant approval the chat banner hides and the chat's gate asks the node again", async () => {
    let answer = INFO.unsponsored!;
    const { rpc, call } = fakeRpc(async () => answer);
    function Chat() {
      const flag = useIsSponsored({ rpc, connected: true }, KEY);
      return (
        <>
          <span data-testid="flag">{String(flag)}</span>
          <InlineSponsorshipBanner
            hasIdentity
            isSponsored={flag}
            renderModal={({ isOpen, onClaimed }) =>
              isOpen ? (
                <button type="button" onClick={() => onClaimed(true)}>
                  claim
                </button>
              ) : null
            }
          />
        </>
      );
    }
    render(<Chat />, { wrapper: profileWrapper('chat') });
    await until(() => screen.getByTestId('flag').textContent === 'false');
    fireEvent.click(screen.getByRole('button', { name: 'Find a Sponsor' }));
    answer = INFO.sponsored!;
    fireEvent.click(screen.getByRole('button', { name: 'claim' }));
    expect(screen.queryByRole('alert')).toBeNull();
    await until(() => screen.getByTestId('flag').textContent === 'true');
    expect(call.mock.calls.filter(([m]) => m === 'get_sponsorship_info')).toHaveLength(2);
  });

  it('flags of one identity mounted together ask the node once, and each says undetermined after a failure', async () => {
    let fail = false;
    const { rpc, call } = fakeRpc(async () => {
      if (fail) throw new Error('node down');
      return INFO.sponsored;
    });
    function Flag({ id }: { id: string }) {
      return <span data-testid={id}>{String(useIsSponsored({ rpc, connected: true }, KEY))}</span>;
    }
    const flags = () => ['a', 'b'].map((id) => screen.getByTestId(id).textContent);
    render(
      <>
        <Flag id="a" />
        <Flag id="b" />
      </>,
      { wrapper: profileWrapper('chat') },
    );
    await until(() => flags().every((f) => f === 'true'));
    expect(call).toHaveBeenCalledTimes(1);
    fail = true;
    act(() => notifySponsorshipChanged());
    await until(() => call.mock.calls.length === 2);
    await act(async () => {});
    expect(flags()).toEqual(['null', 'null']);
  });

  it('the badge shows only with a sponsorship id', () => {
    const { container, rerender } = render(<SponsoredBadge data={{ sponsorshipId: '' }} />);
    expect(container.textContent).toBe('');
    rerender(<SponsoredBadge data={{ sponsorshipId: 'x1' }} />);
    expect(screen.getByTitle('Posted via sponsorship').textContent).toBe('Sponsored');
  });
});
