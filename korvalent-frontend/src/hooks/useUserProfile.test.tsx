// @vitest-environment jsdom
import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const rpc = { call: vi.fn() };
vi.mock('../providers/RpcProvider', () => ({ useRpc: () => ({ rpc, connected: true, authReady: true }) }));

const { clearAllProfileCaches, useDisplayName, useUserProfile } = await import('./useUserProfile');

const KEY = 'cd'.repeat(32);

beforeEach(() => {
  clearAllProfileCaches();
  rpc.call.mockReset();
});
afterEach(cleanup);

describe('profile reads', () => {
  it.each(['forum', 'chat'] as const)('%s: a failed read is not cached, the next view asks again', async (client) => {
    rpc.call.mockRejectedValueOnce(new Error('HTTP 502: Bad Gateway'));
    const first = renderHook(() => useUserProfile(KEY, client as 'forum'));
    await waitFor(() => expect(first.result.current.loading).toBe(false));
    await waitFor(() => expect(first.result.current.profile).not.toBeNull());
    expect(first.result.current.profile?.exists).toBe(false);
    expect(first.result.current.error).toBe(client === 'forum' ? 'HTTP 502: Bad Gateway' : null);
    first.unmount();

    rpc.call.mockResolvedValueOnce({ display_name: 'Dana', updated_at: 10 });
    const second = renderHook(() => useUserProfile(KEY, client as 'forum'));
    await waitFor(() => expect(second.result.current.profile?.exists).toBe(true));
    expect(rpc.call).toHaveBeenCalledTimes(2);
    second.unmount();

    // A success is cached for a minute.
    const third = renderHook(() => useUserProfile(KEY, client as 'forum'));
    await waitFor(() => expect(third.result.current.profile?.exists).toBe(true));
    expect(rpc.call).toHaveBeenCalledTimes(2);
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
