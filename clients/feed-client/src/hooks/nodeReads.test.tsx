// The feed's thread page, post, reply tree and reaction counts over the real
// stand-in node, through the feed's own bindings of the runtime's reads.
import { cleanup, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { FakeSocket } from '../testing/fakeSocket';
import { feedStandIn } from '../testing/standIn';
import { useReactions, useReplies, useSpaceThreads, useThread } from './nodeReads';
import { renderHook } from '../testing/render';

const GRACE = '3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29';

let garden: string;
const ids: Record<string, string> = {};

const standIn = feedStandIn(
  {
    spaces: [{ name: 'Garden' }],
    posts: [
      { ref: 'tomato', space: 'Garden', title: 'Tomatoes', body: 'Water them', created_at: 1_700_000_300 },
      { ref: 'held', space: 'Garden', title: 'Seeds', body: 'arrives later', held: 'body', created_at: 1_700_000_100 },
    ],
    replies: [
      { ref: 'late', parent: 'tomato', author: GRACE, body: 'second root', created_at: 1_700_000_900 },
      { ref: 'early', parent: 'tomato', body: 'first root', created_at: 1_700_000_400 },
      { ref: 'child', parent: 'early', author: GRACE, body: 'an answer', created_at: 1_700_000_500 },
    ],
    reactions: [
      { content: 'tomato', user: GRACE, emoji: 2 },
      { content: 'tomato', emoji: 2 },
      { content: 'tomato', emoji: 1 },
    ],
  },
  {
    // The thread page listens to node events; these reads need no socket.
    socket: FakeSocket as unknown as typeof WebSocket,
    ready: async ({ rpc, space }) => {
      garden = space.Garden!;
      for (const item of (await rpc.call('list_space_posts', { space_id: garden, limit: 50 })).items) {
        ids[(item.body ?? '').trim() || 'held'] = item.content_id;
      }
    },
  },
);
afterEach(() => cleanup());

const wrapper = () => standIn.wrapper();

describe("the feed's reads over the stand-in", () => {
  it('lists a thread page and fills in a body the node lacked', async () => {
    const { result } = renderHook(() => useSpaceThreads(garden), { wrapper: wrapper() });
    await waitFor(() => expect(result.current.threads).toHaveLength(2), { timeout: 20_000 });
    const held = () => result.current.threads.find((t) => t.title === 'Seeds')!;
    expect([held().content, result.current.fetching]).toEqual(['', true]);
    expect(result.current.total).toBe(2);
    const [first] = result.current.threads;
    // Seconds, and the "sp1" form of the space.
    expect([first!.title, first!.createdAt, first!.spaceId]).toEqual(['Tomatoes', 1_700_000_300, garden]);
    await waitFor(() => expect(held().content).toContain('arrives later'), { timeout: 20_000 });
    await waitFor(() => expect(result.current.fetching).toBe(false));
  }, 60_000);

  it('reads a post the node holds with one lookup and no network request', async () => {
    const calls = vi.spyOn(standIn.rpc, 'call');
    const { result } = renderHook(() => useThread(ids['Tomatoes\n\nWater them']), { wrapper: wrapper() });
    await waitFor(() => expect(result.current.thread?.title).toBe('Tomatoes'), { timeout: 20_000 });
    expect([result.current.loading, result.current.fetching, result.current.error]).toEqual([false, false, null]);
    const methods = calls.mock.calls.map(([method]) => method);
    expect(methods.filter((m) => m === 'get_content')).toHaveLength(1);
    expect(methods).not.toContain('request_content');
    calls.mockRestore();
  }, 30_000);

  it('builds the reply tree oldest first and counts the reactions', async () => {
    const post = ids['Tomatoes\n\nWater them'];
    const replies = renderHook(() => useReplies(post), { wrapper: wrapper() });
    const reactions = renderHook(() => useReactions(post), { wrapper: wrapper() });
    await waitFor(
      () =>
        expect(replies.result.current.replies.map((r) => [r.content, r.parentId ?? null, r.children.map((c) => c.content)])).toEqual([
          ['first root', null, ['an answer']],
          ['second root', null, []],
        ]),
      { timeout: 20_000 },
    );
    expect(replies.result.current.replies[0]!.createdAt).toBe(1_700_000_400);
    await waitFor(() => expect(reactions.result.current.reactions?.total).toBe(3), { timeout: 20_000 });
    const counts = reactions.result.current.reactions!.reactions.map((r) => [r.reactionType, r.count]).sort();
    expect(counts.map(([, n]) => n).sort()).toEqual([1, 2]);
    expect(reactions.result.current.error).toBeNull();
  }, 30_000);
});
