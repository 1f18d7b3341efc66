// The new-post counter and the space list's refresh over the real stand-in's
// event socket: a follow held in hex is matched by an event's "sp1" id.
import { cleanup, waitFor } from '@testing-library/react';
import { spaceIdToHex } from 'korvalent-frontend';
import { cookieCall, PlatformSocket } from 'korvalent-frontend/testing';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { defaultPreferences, writePreferences } from '../lib/preferences';
import { feedSource as source } from '../testing/nodeMode';
import { feedStandIn } from '../testing/standIn';
import { preferenceSyncsSettled, resetPreferenceSync } from './useFeedPreferences';
import { useNewPostsIndicator } from './useNewPostsIndicator';
import { useSpaces } from './nodeReads';
import { renderHook } from '../testing/render';

let garden: string;

const standIn = feedStandIn(
  { spaces: [{ name: 'Garden' }] },
  {
    socket: PlatformSocket,
    ready: async ({ space }) => {
      garden = space.Garden!;
    },
  },
);
// A synchronisation still running would write into the next test's storage.
afterEach(async () => {
  cleanup();
  await preferenceSyncsSettled();
});

const emit = (type: string, data: Record<string, unknown>) => cookieCall(standIn.qn, 'regtest_emit_event', { type, data });

/**
 * The node learns a socket's topics a moment after it subscribes: emit until
 * the view has reacted, further apart than a refresh's 400 ms quiet time.
 */
async function emitUntil(reacted: () => boolean, type: string, data: Record<string, unknown>): Promise<void> {
  const deadline = Date.now() + 20_000;
  while (!reacted()) {
    if (Date.now() > deadline) throw new Error(`no ${type} event reached the view`);
    await emit(type, data);
    await new Promise((r) => setTimeout(r, 600));
  }
}

describe("the node's event socket", () => {
  it('counts a post in a space followed by its hex id once, however often it is delivered', async () => {
    resetPreferenceSync();
    writePreferences(standIn.me, { ...defaultPreferences(), followedSpaces: [source('space', spaceIdToHex(garden)!)] });
    const { result } = renderHook(() => useNewPostsIndicator(true), { wrapper: standIn.wrapper() });
    const post = 'sha256:' + 'ab'.repeat(32);
    await emitUntil(() => result.current.newPostsCount > 0, 'content_new', { content_id: post, space_id: garden, author_id: 'ef'.repeat(32) });
    await emit('content_new', { content_id: post, space_id: garden, author_id: 'ef'.repeat(32) });
    await emitUntil(() => result.current.newPostsCount > 1, 'content_new', {
      content_id: 'sha256:' + 'cd'.repeat(32),
      space_id: garden,
    });
    expect(result.current.newPostsCount).toBe(2);
  }, 60_000);

  it('reads the space list again after a block event', async () => {
    const calls = vi.spyOn(standIn.rpc, 'call');
    const { result } = renderHook(() => useSpaces(), { wrapper: standIn.wrapper() });
    await waitFor(() => expect(result.current.spaces.map((s) => s.name)).toEqual(['Garden']), { timeout: 20_000 });
    const reads = () => calls.mock.calls.filter(([method]) => method === 'list_spaces').length;
    const before = reads();
    await emitUntil(() => reads() > before, 'block_created', { height: 1 });
    expect(result.current.spaces.map((s) => s.name)).toEqual(['Garden']);
    calls.mockRestore();
  }, 60_000);
});
