// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { KorvalentRpc } from '../../rpc/rpc';
import type { SpaceSummary } from '../../types/node';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { startQn, type RunningNode } from '../../testing/qn';

import { connect, double, elapse, scripted, resetReads } from './contentTestKit';
import { createContentReads } from '.';
import { CLIENT_PROFILES } from '../../testing/clientProfiles';

vi.mock('../../providers/RpcProvider', async (original) => (await import('./contentTestKit')).rpcDouble(original));

const { useSpaces } = createContentReads(CLIENT_PROFILES.forum.contentReads!);

beforeEach(() => {
  resetReads();
});
afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const names = (spaces: { name: string }[]) => spaces.map((space) => space.name);
const entry = (id: string, name: string | null, cls = 'social'): SpaceSummary => ({
  space_id: id,
  name,
  post_count: 0,
  last_activity: null,
  class: cls,
});

describe('against the stand-in node', () => {
  let qn: RunningNode;
  beforeAll(async () => {
    qn = await startQn({
      fixture: {
        spaces: [{ name: 'General' }, { name: 'Lost', unresolved: true }, { name: '@wiki:Help' }],
        private_spaces: [{ name: 'Club', creator: 'node' }],
        dms: [{ requester: 'node', recipient: '58' + '6'.repeat(62), status: 'accepted' }],
        profiles: [{ user: 'node', display_name: 'Ada' }],
      },
    });
  }, 60_000);
  afterAll(async () => {
    await qn?.stop();
  });

  it('shows only named social spaces and shows an unnamed one once its lookup brought the name', async () => {
    const rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
    const call = vi.spyOn(rpc, 'call');
    connect(rpc);
    const { result } = renderHook(() => useSpaces());
    await waitFor(() => expect(names(result.current.spaces)).toEqual(['General']), { timeout: 20_000 });
    const listed = await rpc.call('list_spaces', { limit: 100, offset: 0 });
    expect(listed.spaces.map((space) => space.class)).toEqual(expect.arrayContaining(['app', 'profile']));
    await waitFor(() => expect(names(result.current.spaces).sort()).toEqual(['General', 'Lost']), { timeout: 20_000 });
    const asked = call.mock.calls.filter(([method]) => method === 'resolve_space_name');
    expect(asked).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem('sc:spaces')!).ttl).toBe(30 * 60_000);
  }, 60_000);
});

describe('with a scripted node', () => {
  it.each([
    ['reads every page up to the total', 'full'],
    ['stops at a node that repeats its first page', 'repeat'],
    ['stops at an empty page', 'empty'],
  ])('%s', async (_, kind) => {
    // 230 entries, mostly profiles, with social spaces on every page.
    const all = Array.from({ length: 230 }, (_, i) => entry(`sp1${i}`, `s${i}`, i % 50 === 7 ? 'social' : 'profile'));
    const { rpc, calls } = scripted({
      list_spaces: ({ offset }) => {
        const at = kind === 'repeat' ? 0 : (offset as number);
        const spaces = kind === 'empty' && at >= 100 ? [] : all.slice(at, at + 100);
        return { spaces, total: 230 };
      },
    });
    connect(rpc);
    const { result } = renderHook(() => useSpaces());
    await waitFor(() => expect(result.current.loading).toBe(false));
    const offsets = calls.filter(([m]) => m === 'list_spaces').map(([, p]) => p.offset);
    expect(calls[0]).toEqual(['list_spaces', { limit: 100, offset: 0 }]);
    if (kind === 'full') {
      expect(offsets).toEqual([0, 100, 200]);
      expect(names(result.current.spaces)).toEqual(['s7', 's57', 's107', 's157', 's207']);
    } else {
      expect(offsets).toEqual([0, 100]);
      expect(names(result.current.spaces)).toEqual(['s7', 's57']);
    }
  });

  it('shows stored spaces at once, even unconnected, and refreshes them when it can', async () => {
    vi.useFakeTimers();
    // A list as the store holds it across versions: {data, timestamp, ttl} under "sc:" and the client's key.
    const old = [{ id: 'sp1old', name: 'Old', description: '0 posts', postCount: 0, activePostCount: 0 }];
    localStorage.setItem('sc:spaces', JSON.stringify({ data: old, timestamp: Date.now(), ttl: 30 * 60_000 }));
    const { rpc, count } = scripted({ list_spaces: () => ({ spaces: [entry('sp1new', 'New')], total: 1 }) });
    double.context = { rpc, connected: false };
    const first = renderHook(() => useSpaces());
    expect(names(first.result.current.spaces)).toEqual(['Old']);
    expect(first.result.current.loading).toBe(false);
    await elapse(100);
    expect(count('list_spaces')).toBe(0);

    connect(rpc);
    first.rerender();
    await elapse(0);
    expect(names(first.result.current.spaces)).toEqual(['New']);
    expect(count('list_spaces')).toBe(1);

    // A later instance finds the memory cache; a refetch goes to the node.
    const second = renderHook(() => useSpaces());
    await elapse(200);
    expect(names(second.result.current.spaces)).toEqual(['New']);
    expect(count('list_spaces')).toBe(1);
    act(() => second.result.current.refetch());
    await elapse(0);
    expect(count('list_spaces')).toBe(2);
    // The memory copy lasts 5 minutes; the stored one then shows and is refreshed.
    await elapse(5 * 60_000 + 1);
    renderHook(() => useSpaces());
    await elapse(0);
    expect(count('list_spaces')).toBe(2);
    await elapse(100);
    expect(count('list_spaces')).toBe(3);
  });

  it('asks for a placeholder name once per page and reads again 1,500 ms later', async () => {
    vi.useFakeTimers();
    const { rpc, calls, count } = scripted({
      list_spaces: () => ({ spaces: [entry('sp1ph', 'Space 000be491'), entry('sp1none', null), entry('sp1app', null, 'app')], total: 3 }),
      resolve_space_name: () => ({ name: null, status: 'queried' }),
    });
    connect(rpc);
    const { result } = renderHook(() => useSpaces());
    await elapse(0);
    expect(names(result.current.spaces)).toEqual(['Space 000be491']);
    expect(calls.filter(([m]) => m === 'resolve_space_name').map(([, p]) => p.space_id)).toEqual(['sp1ph', 'sp1none']);
    await elapse(1_499);
    expect(count('list_spaces')).toBe(1);
    await elapse(1);
    expect(count('list_spaces')).toBe(2);
    await elapse(5_000);
    act(() => result.current.refetch());
    await elapse(5_000);
    expect(count('resolve_space_name')).toBe(2);
    expect(count('list_spaces')).toBe(3);
  });

  it('keeps the spaces shown when a read fails', async () => {
    let fail: Error | null = null;
    const { rpc } = scripted({
      list_spaces: () => {
        if (fail) throw fail;
        return { spaces: [entry('sp1a', 'A')], total: 1 };
      },
    });
    connect(rpc);
    const { result } = renderHook(() => useSpaces());
    await waitFor(() => expect(names(result.current.spaces)).toEqual(['A']));
    for (const [error, text] of [
      [new Error('HTTP 500: Internal Server Error'), 'HTTP 500: Internal Server Error'],
      [new Error(''), 'Failed to fetch spaces'],
    ] as const) {
      fail = error;
      act(() => result.current.refetch());
      await waitFor(() => expect(result.current.error).toBe(text));
      expect(names(result.current.spaces)).toEqual(['A']);
    }
  });
});

describe("with the feed's options", () => {
  const feed = createContentReads(CLIENT_PROFILES.feed.contentReads!);

  it('reads an empty list again every 4 s, at most 12 times, and keeps only a list with spaces', async () => {
    vi.useFakeTimers();
    let spaces: SpaceSummary[] = [];
    const { rpc, count } = scripted({ list_spaces: () => ({ spaces, total: spaces.length }) });
    connect(rpc);
    const { result } = renderHook(() => feed.useSpaces());
    await elapse(0);
    expect([count('list_spaces'), localStorage.getItem('sc:spaces_v2')]).toEqual([1, null]);
    await elapse(12 * 4_000);
    expect(count('list_spaces')).toBe(13);
    await elapse(4_000);
    expect(count('list_spaces')).toBe(13);
    // A list with spaces is kept (an app space never shows) and the count starts again.
    spaces = [entry('sp1a', 'A'), { ...entry('sp1w', 'Wiki'), app: 'wiki' }];
    act(() => result.current.refetch());
    await elapse(0);
    expect(names(result.current.spaces)).toEqual(['A']);
    expect(JSON.parse(localStorage.getItem('sc:spaces_v2')!).data).toHaveLength(1);
    spaces = [];
    act(() => result.current.refetch());
    await elapse(4_000);
    expect(count('list_spaces')).toBe(16);
  });
});
