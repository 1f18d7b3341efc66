// The home feed's aggregation over the real stand-in node (as the node
// identity in its shell), and overlapping loads over a scripted node.
import { act, cleanup, waitFor } from '@testing-library/react';
import { KorvalentRpc, encryptWithSpaceKey, hexToBytes } from 'korvalent-frontend';
import { cookieCall, held, scripted } from 'korvalent-frontend/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { ContentResult } from 'korvalent-frontend';
import { defaultPreferences, writePreferences, type FeedPreferences } from '../lib/preferences';
import { feedSource as source, nodeModeWrapper } from '../testing/nodeMode';
import { feedStandIn } from '../testing/standIn';
import { useFeed } from './useFeed';
import { preferenceSyncsSettled, resetPreferenceSync } from './useFeedPreferences';
import { renderHook } from '../testing/render';

const GRACE = '3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29';
const BOGUS = 'sp1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq';
// The key of the fixture's private space, so that the test can seal a post in it as a member would.
const ALLOTMENT_KEY = '5a'.repeat(32);



/** Until the feed rests: its first load, the synchronisation, and the refresh that follows it. */
async function settled(current: () => { loading: boolean; refreshing: boolean }): Promise<void> {
  await waitFor(() => expect(current().loading).toBe(false), { timeout: 20_000 });
  await act(() => preferenceSyncsSettled());
  await waitFor(() => expect([current().loading, current().refreshing]).toEqual([false, false]), { timeout: 20_000 });
}

function follow(key: string, prefs: Partial<FeedPreferences>): void {
  writePreferences(key, { ...defaultPreferences(), ...prefs });
}

let allotment: string;

const standIn = feedStandIn(
  async () => ({
    spaces: [{ name: 'Gardening' }, { name: 'Cooking' }, { name: 'Elsewhere' }],
    private_spaces: [{ name: 'Allotment', key: ALLOTMENT_KEY }],
    posts: [
      {
        ref: 'swap',
        space: 'Allotment',
        author: 'node',
        title: '',
        body: await encryptWithSpaceKey('Seed swap\n\nBring your spare beans.', hexToBytes(ALLOTMENT_KEY)),
        created_at: 1700000400,
      },
      { ref: 'tomato', space: 'Gardening', author: 'node', title: 'Tomatoes', body: 'Water them\n\nevery day', created_at: 1700000300 },
      { ref: 'bread', space: 'Cooking', author: GRACE, title: 'Bread', body: 'Knead it', created_at: 1700000200 },
      { ref: 'compilers', space: 'Elsewhere', author: GRACE, title: 'Compilers', body: 'Parse first', created_at: 1700000100 },
    ],
    replies: [{ ref: 'r1', parent: 'tomato', author: 'node', body: 'Me too\n\nreally' }],
  }),
  {
    ready: async ({ qn, me }) => {
      const mine = await cookieCall<{ spaces: { space_id_bech32: string }[] }>(qn, 'get_my_private_spaces', { user: me });
      allotment = mine.spaces[0]!.space_id_bech32;
    },
  },
);

beforeEach(async () => {
  localStorage.clear();
  resetPreferenceSync();
  // Each test starts from a node that follows nothing for this identity.
  for (const s of (await standIn.rpc.call('list_followed_spaces', { user: standIn.me })).spaces) {
    await standIn.rpc.call('unfollow_space', { user: standIn.me, space_id: s.space_id });
  }
  for (const u of (await standIn.rpc.call('list_followed_users', { user: standIn.me })).users) {
    await standIn.rpc.call('unfollow_user', { user: standIn.me, target: u.user });
  }
});
// A synchronisation still running would write into the next test's storage.
afterEach(async () => {
  cleanup();
  await preferenceSyncsSettled();
});

describe('the home feed over the stand-in', () => {
  it('merges followed spaces and users, each post once as its space copy, bodies without the stored title', async () => {
    follow(standIn.me, {
      followedSpaces: [source('space', standIn.space.Gardening!, 'Garden'), source('space', standIn.space.Cooking!)],
      followedUsers: [source('user', GRACE)],
    });
    const { result } = renderHook(() => useFeed(), { wrapper: standIn.wrapper() });
    await settled(() => result.current);
    expect(result.current.error).toBeNull();
    expect(result.current.items.map((i) => [i.title, i.body, i.source, i.spaceName ?? null])).toEqual([
      ['Tomatoes', 'Water them\n\nevery day', 'space', 'Garden'],
      ['Bread', 'Knead it', 'space', null],
      ['Compilers', 'Parse first', 'user', null],
    ]);
    expect(result.current.hasMore).toBe(false);
    expect(result.current.hasFollows).toBe(true);
  }, 30_000);

  it('shows replies whole when asked for, and what the other sources gave when one fails', async () => {
    follow(standIn.me, { showRepliesInFeed: true, followedSpaces: [source('space', BOGUS, 'Bogus'), source('space', standIn.space.Gardening!)] });
    const { result } = renderHook(() => useFeed(), { wrapper: standIn.wrapper() });
    await settled(() => result.current);
    expect(result.current.error).toBeNull();
    const reply = result.current.items.find((i) => i.type === 'reply');
    expect(reply?.body).toBe('Me too\n\nreally');
    expect(result.current.items.map((i) => i.type).sort()).toEqual(['post', 'reply']);
  }, 30_000);

  it('fails with every failure named when no source gives anything', async () => {
    const other = 'sp1' + 'q'.repeat(39) + 'pzry9x';
    follow(standIn.me, { followedSpaces: [source('space', BOGUS, 'Bogus'), source('space', other)] });
    const { result } = renderHook(() => useFeed(), { wrapper: standIn.wrapper() });
    await settled(() => result.current);
    const parts = result.current.error?.split('; ') ?? [];
    expect(parts).toHaveLength(2);
    expect(parts[0]).toMatch(/^Space Bogus: /);
    expect(parts[1]).toMatch(new RegExp(`^Space ${other}: `));
    expect(result.current.isEmpty).toBe(true);
  }, 30_000);

  it('makes no node call without an active source', async () => {
    follow(standIn.me, { followedSpaces: [{ ...source('space', standIn.space.Gardening!), muted: true }] });
    const send = vi.spyOn(standIn.rpc, 'call');
    const { result } = renderHook(() => useFeed(), { wrapper: standIn.wrapper() });
    await settled(() => result.current);
    expect(result.current.items).toEqual([]);
    expect(result.current.hasMore).toBe(false);
    expect(result.current.hasFollows).toBe(false);
    expect(send.mock.calls.filter(([m]) => m === 'list_space_content' || m === 'get_user_posts')).toEqual([]);
    send.mockRestore();
  }, 30_000);
});

describe('posts of a followed private space', () => {
  it('open on the first load even when the private-space list answers after it', async () => {
    follow(standIn.me, { followedSpaces: [source('space', allotment, 'Allotment')] });
    // The list the identity belongs to answers only once the first load has ended.
    const slow = new KorvalentRpc({ endpoint: standIn.qn.endpoint, authHeader: standIn.qn.authHeader });
    const send = slow.call.bind(slow);
    let release!: () => void;
    const answered = new Promise<void>((resolve) => (release = resolve));
    vi.spyOn(slow, 'call').mockImplementation((async (method: string, params: unknown) => {
      if (method === 'get_my_private_spaces') await answered;
      return send(method as never, params as never);
    }) as typeof slow.call);
    const { result } = renderHook(() => useFeed(), { wrapper: nodeModeWrapper(() => slow, standIn.me, standIn.address) });
    await settled(() => result.current);
    expect(result.current.items).toHaveLength(1);
    release();
    await waitFor(() =>
      expect(result.current.items.map((i) => [i.title, i.body, i.isPrivate])).toEqual([['Seed swap', 'Bring your spare beans.', true]]),
    );
  }, 30_000);
});

describe('overlapping loads', () => {
  const post = (id: string, title: string): ContentResult => ({
    content_id: id,
    content_type: 'Post',
    author_id: 'ab'.repeat(32),
    space_id: 'sp1a',
    parent_id: null,
    created_at: 1_700_000_000_000,
    last_engagement: 0,
    title,
    body: `${title}\n\ntext`,
    engagement_count: 0,
  });

  it('never end with the older list over the newer one', async () => {
    const slow = held<{ items: ContentResult[]; total: number }>();
    let reads = 0;
    const node = scripted({
      list_space_content: () => (++reads === 1 ? slow.promise : { items: [post('sha256:' + 'b'.repeat(64), 'Newer')], total: 1 }),
    });
    follow('cd'.repeat(32), { followedSpaces: [source('space', 'sp1a')] });
    const { result } = renderHook(() => useFeed(), { wrapper: nodeModeWrapper(() => node.rpc, 'cd'.repeat(32), standIn.address) });
    await waitFor(() => expect(reads).toBe(1));
    act(() => result.current.refresh());
    await waitFor(() => expect(result.current.items.map((i) => i.title)).toEqual(['Newer']));
    await act(async () => slow.resolve({ items: [post('sha256:' + 'a'.repeat(64), 'Older')], total: 1 }));
    await new Promise((r) => setTimeout(r, 50));
    expect(result.current.items.map((i) => i.title)).toEqual(['Newer']);
    expect(result.current.loading).toBe(false);
    expect(result.current.refreshing).toBe(false);
  });

  it('take in follows that arrive while the first load is out', async () => {
    const slow = held<{ items: ContentResult[]; total: number }>();
    const node = scripted({
      list_space_content: (params) =>
        params.space_id === 'sp1a' ? slow.promise : { items: [post('sha256:' + 'd'.repeat(64), 'Arrived later')], total: 1 },
    });
    const key = 'ef'.repeat(32);
    follow(key, { followedSpaces: [source('space', 'sp1a')] });
    const { result } = renderHook(() => useFeed(), { wrapper: nodeModeWrapper(() => node.rpc, key, standIn.address) });
    await waitFor(() => expect(node.count('list_space_content')).toBe(1));
    // The synchronisation brings a follow from the node meanwhile.
    act(() => follow(key, { followedSpaces: [source('space', 'sp1a'), source('space', 'sp1b')] }));
    await act(async () => slow.resolve({ items: [post('sha256:' + 'c'.repeat(64), 'First')], total: 1 }));
    await waitFor(() => expect(result.current.items.map((i) => i.title).sort()).toEqual(['Arrived later', 'First']));
    expect(result.current.loading).toBe(false);
  });
});
