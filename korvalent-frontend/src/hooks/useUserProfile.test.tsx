// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const rpc = { call: vi.fn() };
vi.mock('../providers/RpcProvider', () => ({ useRpc: () => ({ rpc, connected: true, authReady: true }) }));

const { clearAllProfileCaches, clearProfileCache, useAchievements, useDisplayName, useUserProfile } = await import('./useUserProfile');
const { ACHIEVEMENTS_CACHE_TTL_MS, DISPLAY_NAME_CACHE_TTL_MS, PROFILE_CACHE_TTL_MS } = await import('../profile/profile');
const { profileWrapper } = await import('../testing/clientProfiles');

const KEY = 'cd'.repeat(32);

beforeEach(() => {
  clearAllProfileCaches();
  rpc.call.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A node with Dana's profile and one achievement; `profile` replaces the answer. */
function answering(profile: () => unknown = () => ({ display_name: 'Dana', updated_at: 10 })) {
  rpc.call.mockImplementation(async (method: string) => {
    if (method === 'get_achievements') return { user_id: KEY, achievements: [{ id: 1, key: 'k', badge: '*', name: 'First', description: '', unlocked_at: 1 }] };
    return profile();
  });
}

/** Lets the reads a mount started begin. */
const settle = () => act(async () => {});

describe('profile reads', () => {
  it.each(['forum', 'chat'] as const)('%s: a failed read is not cached, the next view asks again', async (client) => {
    rpc.call.mockRejectedValueOnce(new Error('HTTP 502: Bad Gateway'));
    const first = renderHook(() => useUserProfile(KEY), { wrapper: profileWrapper(client) });
    await waitFor(() => expect(first.result.current.loading).toBe(false));
    await waitFor(() => expect(first.result.current.profile).not.toBeNull());
    expect(first.result.current.profile?.exists).toBe(false);
    expect(first.result.current.error).toBe(client === 'forum' ? 'HTTP 502: Bad Gateway' : null);
    first.unmount();

    rpc.call.mockResolvedValueOnce({ display_name: 'Dana', updated_at: 10 });
    const second = renderHook(() => useUserProfile(KEY), { wrapper: profileWrapper(client) });
    await waitFor(() => expect(second.result.current.profile?.exists).toBe(true));
    expect(rpc.call).toHaveBeenCalledTimes(2);
    second.unmount();

    // A success is cached for a minute.
    const third = renderHook(() => useUserProfile(KEY), { wrapper: profileWrapper(client) });
    await waitFor(() => expect(third.result.current.profile?.exists).toBe(true));
    expect(rpc.call).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['a profile', PROFILE_CACHE_TTL_MS, 'get_user_profile', () => useUserProfile(KEY).profile?.exists],
    ['achievements', ACHIEVEMENTS_CACHE_TTL_MS, 'get_achievements', () => useAchievements(KEY).achievements.length === 1],
    ['a display name', DISPLAY_NAME_CACHE_TTL_MS, 'get_user_profile', () => useDisplayName(KEY).isResolved],
  ])('%s is read again only once %i ms old', async (_, freshMs, method, shown) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    answering();
    const reads = () => rpc.call.mock.calls.filter(([m]) => m === method).length;
    const first = renderHook(shown, { wrapper: profileWrapper('feed') });
    await waitFor(() => expect(first.result.current).toBe(true));
    first.unmount();
    vi.setSystemTime(Date.now() + freshMs - 1);
    const second = renderHook(shown, { wrapper: profileWrapper('feed') });
    expect(second.result.current).toBe(true);
    await settle();
    expect(reads()).toBe(1);
    second.unmount();
    vi.setSystemTime(Date.now() + 1);
    renderHook(shown, { wrapper: profileWrapper('feed') });
    await settle();
    expect(reads()).toBe(2);
  });

  it('a failed achievements read warns, shows none, and the next view asks again', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    rpc.call.mockRejectedValueOnce(new Error('HTTP 502: Bad Gateway'));
    const first = renderHook(() => useAchievements(KEY));
    await waitFor(() => expect(warn).toHaveBeenCalledWith('[Achievements] Failed to fetch achievements:', 'HTTP 502: Bad Gateway'));
    await waitFor(() => expect(first.result.current.loading).toBe(false));
    expect(first.result.current.achievements).toEqual([]);
    first.unmount();
    answering();
    const second = renderHook(() => useAchievements(KEY));
    await waitFor(() => expect(second.result.current.achievements).toHaveLength(1));
    expect(rpc.call).toHaveBeenCalledTimes(2);
  });

  it('after a save the own profile is read again: the view keeps it meanwhile, every view gets the new one', async () => {
    let name = 'Dana';
    answering(() => ({ display_name: name, updated_at: 10 }));
    const useShown = () => useUserProfile(KEY);
    const page = renderHook(useShown, { wrapper: profileWrapper('forum') });
    const card = renderHook(useShown, { wrapper: profileWrapper('forum') });
    await waitFor(() => expect(card.result.current.profile?.info?.displayName).toBe('Dana'));
    expect(rpc.call).toHaveBeenCalledTimes(1);

    name = 'Dana B.';
    clearProfileCache(KEY);
    expect(page.result.current.profile?.info?.displayName).toBe('Dana');
    // A second refetch while the first is out asks nothing more.
    await act(() => Promise.all([page.result.current.refetch(), page.result.current.refetch()]));
    // The cache tells its views in a later task.
    await waitFor(() => expect([page, card].map((view) => view.result.current.profile?.info?.displayName)).toEqual(['Dana B.', 'Dana B.']));
    expect(rpc.call).toHaveBeenCalledTimes(2);
    // The answer is fresh again: a new view reads nothing.
    renderHook(useShown, { wrapper: profileWrapper('forum') });
    await settle();
    expect(rpc.call).toHaveBeenCalledTimes(2);

    // A view mounted after the drop reads at once.
    clearProfileCache(KEY);
    renderHook(useShown, { wrapper: profileWrapper('forum') });
    await settle();
    expect(rpc.call).toHaveBeenCalledTimes(3);
  });

  it('display names: an inline name asks nothing; a miss shows the shortened id and is cached', async () => {
    const inline = renderHook(() => useDisplayName(KEY, 'Inline'));
    expect(inline.result.current).toEqual({ displayName: 'Inline', isResolved: true, loading: false });
    rpc.call.mockResolvedValue(null);
    const miss = renderHook(() => useDisplayName(KEY));
    await waitFor(() => expect(miss.result.current.loading).toBe(false));
    expect(miss.result.current).toEqual({ displayName: 'cdcdcd...cdcd', isResolved: false, loading: false });
    renderHook(() => useDisplayName(KEY));
    expect(rpc.call).toHaveBeenCalledTimes(1);
    // Not a key, not an address: nothing is asked.
    const odd = renderHook(() => useDisplayName('not a key!'));
    expect(odd.result.current.isResolved).toBe(false);
    expect(rpc.call).toHaveBeenCalledTimes(1);
  });
});
