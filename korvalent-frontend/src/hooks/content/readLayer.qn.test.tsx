// @vitest-environment jsdom
// The read layer with each client's options against the stand-in node.
import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';


import { KorvalentRpc } from '../../rpc/rpc';
import { cookieCall, startQn, type RunningNode } from '../../testing/qn';
import type { ContentResult } from '../../types/node';
import { connect, resetReads } from './contentTestKit';
import { createContentReads } from '.';
import { CLIENT_PROFILES } from '../../testing/clientProfiles';

vi.mock('../../providers/RpcProvider', async (original) => (await import('./contentTestKit')).rpcDouble(original));

let qn: RunningNode;
const spaceIds: Record<string, string> = {};
let kept = '';
beforeAll(async () => {
  qn = await startQn({
    fixture: {
      // Each client's run reads its own space: a body fetched once stays on the node.
      spaces: [{ name: 'General' }, { name: 'forum' }, { name: 'feed' }, { name: 'Lost', unresolved: true }, { name: '@wiki:Help' }],
      posts: [
        { ref: 'kept', space: 'General', title: 'Kept', body: 'stored', created_at: 1_700_000_000 },
        { ref: 'forum-held', space: 'forum', title: 'Held', body: 'fetched later', held: 'body' },
        { ref: 'forum-kept', space: 'forum', title: 'Here', body: 'stored' },
        { ref: 'feed-held', space: 'feed', title: 'Held', body: 'fetched later', held: 'body' },
        { ref: 'feed-kept', space: 'feed', title: 'Here', body: 'stored' },
      ],
      replies: [
        { ref: 'r1', parent: 'kept', body: 'first answer' },
        { ref: 'r2', parent: 'r1', body: 'an answer to the answer' },
      ],
    },
  });
  const { spaces } = await cookieCall<{ spaces: { space_id: string; name: string }[] }>(qn, 'list_spaces', {});
  for (const space of spaces) spaceIds[space.name] = space.space_id;
  const { items } = await cookieCall<{ items: ContentResult[] }>(qn, 'list_space_posts', { space_id: spaceIds.General });
  kept = items[0]!.content_id;
}, 60_000);
afterAll(async () => {
  await qn?.stop();
});
beforeEach(() => {
  resetReads();
  localStorage.clear();
  connect(new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader }));
});
afterEach(() => cleanup());

describe.each(['forum', 'feed'] as const)("with the %s's options", (client) => {
  const options = CLIENT_PROFILES[client].contentReads!;
  const reads = createContentReads(options);

  it('lists the named social spaces, hides the app space and keeps the list in its store', async () => {
    const { result } = renderHook(() => reads.useSpaces());
    await waitFor(() => expect(result.current.spaces.map((space) => space.name).sort()).toEqual(['General', 'Lost', 'feed', 'forum']), {
      timeout: 20_000,
    });
    const stored = JSON.parse(localStorage.getItem(`sc:${options.spaces.cacheKey}`)!);
    expect([stored.ttl, stored.data.length > 0]).toEqual([30 * 60_000, true]);
    const space = result.current.spaces.find((entry) => entry.name === 'General')!;
    expect('lastActivity' in space).toBe(client === 'feed');
  }, 60_000);

  it('recovers a held body on the thread page and reads a thread, its replies and its reactions', async () => {
    const page = renderHook(() => reads.useSpaceThreads(spaceIds[client]));
    const heldThread = () => page.result.current.threads.find((t) => t.title === 'Held');
    await waitFor(() => expect(page.result.current.threads).toHaveLength(2), { timeout: 20_000 });
    expect([heldThread()!.content, page.result.current.fetching]).toEqual(['', true]);
    await waitFor(() => expect(heldThread()!.content).toContain('fetched later'), {
      timeout: 20_000,
    });
    await waitFor(() => expect(page.result.current.fetching).toBe(false));
    // The feed carries the node's decay state; the forum has no use for it.
    expect(typeof page.result.current.threads[0]!.decayState).toBe(client === 'feed' ? 'string' : 'undefined');

    const thread = renderHook(() => reads.useThread(kept));
    const replies = renderHook(() => reads.useReplies(kept));
    const reactions = renderHook(() => reads.useReactions(kept));
    await waitFor(() => expect(thread.result.current.thread?.title).toBe('Kept'), { timeout: 20_000 });
    await waitFor(() => expect(replies.result.current.replies.map((r) => [r.content, r.children.map((c) => c.content)])).toEqual([
      ['first answer', ['an answer to the answer']],
    ]), { timeout: 20_000 });
    await waitFor(() => expect(reactions.result.current.reactions).toMatchObject({ total: 0 }), { timeout: 20_000 });
  }, 60_000);
});
