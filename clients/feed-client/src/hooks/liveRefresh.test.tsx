// The space list's and the thread page's refreshes from node events, over a
// fake event socket and a scripted node: bursts cost one read, the page's
// space filter compares ids in one form, and nothing shows as loading.
import { act, cleanup, waitFor } from '@testing-library/react';
import { getNodeQueryClient, spaceIdToBech32, type KorvalentRpc } from 'korvalent-frontend';
import { scripted, setEmbedded } from 'korvalent-frontend/testing';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { FakeSocket } from '../testing/fakeSocket';
import { embedInShell, nodeModeWrapper } from '../testing/nodeMode';
import { useSpaces, useSpaceThreads } from './nodeReads';
import { renderHook } from '../testing/render';

const ME = 'cd'.repeat(32);
const SPACE_HEX = '01' + 'ab'.repeat(15);
const OTHER_HEX = '01' + 'ee'.repeat(15);

const saved = globalThis.WebSocket;
beforeAll(() => {
  globalThis.WebSocket = FakeSocket as unknown as typeof WebSocket;
  embedInShell('http://127.0.0.1:9', 'Basic x', 'vx1node');
});
afterAll(() => {
  globalThis.WebSocket = saved;
  setEmbedded(false);
});
// Each test reads from the node: an answer cached by an earlier one would
// bring a background re-read of its own at mount.
beforeEach(() => getNodeQueryClient().clear());
afterEach(() => {
  vi.useRealTimers();
  cleanup();
  localStorage.clear();
});

function node() {
  const down = { now: false };
  const answer = <T,>(value: T) => () => {
    if (down.now) throw new Error('RPC Error -32000: node unavailable');
    return value;
  };
  const script = scripted({
    list_spaces: answer({ spaces: [{ space_id: spaceIdToBech32(SPACE_HEX), name: 'Garden', class: 'social' }], total: 1 }),
    list_space_posts: answer({ items: [], total: 0 }),
  });
  const rpc = { ...script.rpc, call: script.rpc.call, getEndpoint: () => 'http://127.0.0.1:9' } as unknown as KorvalentRpc;
  return { rpc, count: script.count, down };
}

async function subscribed(type: string): Promise<FakeSocket> {
  await waitFor(() => expect(FakeSocket.last?.sent.some((f) => f.includes('"subscribe"') && f.includes(type))).toBe(true));
  return FakeSocket.last!;
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('refreshes from node events', () => {
  it('reads the space list once, 400 ms after a burst of block events, with the list kept on screen', async () => {
    const { rpc, count } = node();
    const shown: boolean[] = [];
    const { result } = renderHook(
      () => {
        const state = useSpaces();
        shown.push(state.loading);
        return state;
      },
      { wrapper: nodeModeWrapper(() => rpc, ME, 'vx1node') },
    );
    await waitFor(() => expect(result.current.spaces.map((s) => s.name)).toEqual(['Garden']));
    const socket = await subscribed('block_created');
    const before = count('list_spaces');
    shown.length = 0;

    vi.useFakeTimers();
    for (let i = 0; i < 10; i++) {
      socket.event('block_created', { height: i });
      await advance(100);
    }
    expect(count('list_spaces')).toBe(before);
    await advance(300);
    expect(count('list_spaces')).toBe(before + 1);
    socket.event('space_updated', { space_id: spaceIdToBech32(SPACE_HEX) });
    await advance(400);
    expect(count('list_spaces')).toBe(before + 2);
    expect(shown).not.toContain(true);
    expect(result.current.spaces.map((s) => s.name)).toEqual(['Garden']);
  });

  it("re-reads a thread page for its own space's content, whichever id form, and for events naming no space", async () => {
    const { rpc, count } = node();
    // The page holds the hex id; the events carry "sp1".
    const { result } = renderHook(() => useSpaceThreads(SPACE_HEX), { wrapper: nodeModeWrapper(() => rpc, ME, 'vx1node') });
    await waitFor(() => expect(result.current.loading).toBe(false));
    const socket = await subscribed('content_engaged');
    const reads = () => count('list_space_posts');
    const before = reads();

    vi.useFakeTimers();
    const cases: [string, Record<string, unknown>, number][] = [
      ['content_engaged', { content_id: 'sha256:1', space_id: spaceIdToBech32(OTHER_HEX) }, 0],
      ['content_engaged', { content_id: 'sha256:1' }, 1],
      ['content_new', { content_id: 'sha256:2', space_id: spaceIdToBech32(SPACE_HEX) }, 1],
    ];
    let expected = before;
    for (const [type, data, more] of cases) {
      socket.event(type, data);
      await advance(400);
      expected += more;
      expect([type, data, reads()]).toEqual([type, data, expected]);
    }
    expect(result.current.loading).toBe(false);
  });

  it('keeps the shown lists with no error when the re-read after an event fails', async () => {
    const { rpc, count, down } = node();
    const { result } = renderHook(() => ({ list: useSpaces(), page: useSpaceThreads(SPACE_HEX) }), {
      wrapper: nodeModeWrapper(() => rpc, ME, 'vx1node'),
    });
    await waitFor(() => expect(result.current.list.spaces.map((s) => s.name)).toEqual(['Garden']));
    await waitFor(() => expect(result.current.page.loading).toBe(false));
    const socket = await subscribed('content_new');
    await subscribed('block_created');
    const before = [count('list_spaces'), count('list_space_posts')];

    down.now = true;
    vi.useFakeTimers();
    socket.event('block_created', { height: 1 });
    socket.event('content_new', { content_id: 'sha256:3', space_id: spaceIdToBech32(SPACE_HEX) });
    await advance(400);
    await advance(0);
    expect([count('list_spaces'), count('list_space_posts')]).toEqual([before[0]! + 1, before[1]! + 1]);
    const { list, page } = result.current;
    expect([list.spaces.map((s) => s.name), list.error, list.loading]).toEqual([['Garden'], null, false]);
    expect([page.error, page.loading]).toEqual([null, false]);
  });
});
