// The preference store against the real stand-in node, as the node identity
// (the feed in its shell): the synchronisation of local-only and node-only
// follows and saves, an entry removed elsewhere, and the mirrored changes.
import { act, cleanup, waitFor } from '@testing-library/react';
import { spaceIdToHex, type NodeCaller } from 'korvalent-frontend';
import { setEmbedded } from 'korvalent-frontend/testing';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { entryKey, readPreferences, writePreferences, defaultPreferences } from '../lib/preferences';
import { embedInShell, feedSource as source, nodeModeWrapper } from '../testing/nodeMode';
import { feedStandIn } from '../testing/standIn';
import { preferenceSyncsSettled, resetPreferenceSync, synchronisePreferences, useFeedPreferences } from './useFeedPreferences';
import { renderHook } from '../testing/render';

const OTHER_USER = '3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29';
const LOCAL_USER = 'aa'.repeat(32);

let bread: string;


const listed = async () => {
  const [spaces, posts, users] = await Promise.all([
    standIn.rpc.call('list_followed_spaces', { user: standIn.me }),
    standIn.rpc.call('list_saved_posts', { user: standIn.me }),
    standIn.rpc.call('list_followed_users', { user: standIn.me }),
  ]);
  return {
    spaces: spaces.spaces.map((s) => s.space_id_hex),
    posts: posts.posts.map((p) => p.content_id),
    users: users.users.map((u) => u.user),
  };
};

const standIn = feedStandIn(
  {
    spaces: [{ name: 'Gardening' }, { name: 'Cooking' }, { name: 'Chess' }],
    posts: [
      { ref: 'tomato', space: 'Gardening', author: 'node', title: 'Tomatoes', body: 'Water daily', created_at: 1700000000 },
      { ref: 'bread', space: 'Cooking', author: 'node', title: 'Bread', body: 'Knead it', created_at: 1700000100 },
    ],
    follows: [{ user: 'node', space: 'Gardening' }],
    saves: [{ post: 'tomato' }],
  },
  {
    embed: false,
    ready: async ({ rpc, space }) => {
      bread = (await rpc.call('list_space_content', { space_id: space.Cooking!, limit: 10 })).items[0]!.content_id;
    },
  },
);

beforeEach(() => {
  localStorage.clear();
  resetPreferenceSync();
});
// A synchronisation still running would write into the next test's storage.
afterEach(async () => {
  cleanup();
  await preferenceSyncsSettled();
});

describe('synchronisation with the node', () => {
  it('brings the node-only entries in and pushes the local-only ones, keeping local names and mutes', async () => {
    const before = await listed();
    // Followed here under the hex form, listed by the node in both: one record, the node's id, the local name.
    const gardeningHex = spaceIdToHex(standIn.space.Gardening!)!;
    writePreferences(standIn.me, {
      ...defaultPreferences(),
      compactMode: true,
      followedSpaces: [{ ...source('space', gardeningHex, 'My garden'), muted: true }, source('space', standIn.space.Cooking!, 'Cooking'), source('space', '')],
      followedUsers: [source('user', LOCAL_USER)],
      savedPosts: [bread],
    });
    await synchronisePreferences(standIn.rpc, standIn.me, standIn.me);

    const prefs = readPreferences(standIn.me);
    expect(prefs.followedSpaces.map((r) => [r.id, r.displayName, r.muted])).toEqual([
      [standIn.space.Gardening, 'My garden', true],
      [standIn.space.Cooking, 'Cooking', false],
    ]);
    expect(prefs.followedUsers.map((r) => r.id)).toEqual([LOCAL_USER]);
    expect(prefs.savedPosts).toEqual([...before.posts, bread]);
    expect(prefs.compactMode).toBe(true);
    const after = await listed();
    expect(after.spaces.sort()).toEqual([gardeningHex, spaceIdToHex(standIn.space.Cooking!)].sort());
    expect(after.users).toEqual([LOCAL_USER]);
    expect(after.posts).toContain(bread);
  }, 30_000);

  it('never pushes back an entry that was removed elsewhere since the last synchronisation', async () => {
    await synchronisePreferences(standIn.rpc, standIn.me, standIn.me);
    const synced = readPreferences(standIn.me);
    expect(synced.followedSpaces.map((r) => r.id)).toContain(standIn.space.Cooking);
    // Another profile of this identity unfollows and unsaves on the node.
    await standIn.rpc.call('unfollow_space', { user: standIn.me, space_id: standIn.space.Cooking! });
    await standIn.rpc.call('unfollow_user', { user: standIn.me, target: LOCAL_USER });
    await standIn.rpc.call('unsave_post', { user: standIn.me, content_id: bread });
    // A new page load here still holds them locally.
    await synchronisePreferences(standIn.rpc, standIn.me, standIn.me);

    const after = await listed();
    expect(after.spaces).not.toContain(spaceIdToHex(standIn.space.Cooking!));
    expect(after.users).not.toContain(LOCAL_USER);
    expect(after.posts).not.toContain(bread);
    const prefs = readPreferences(standIn.me);
    expect(prefs.followedSpaces.map((r) => r.id)).not.toContain(standIn.space.Cooking);
    expect(prefs.followedUsers).toEqual([]);
    expect(prefs.savedPosts).not.toContain(bread);
  }, 30_000);

  it('changes nothing when a list call fails', async () => {
    const failing: NodeCaller = {
      call: ((method: string, params: unknown) =>
        method === 'list_saved_posts' ? Promise.reject(new Error('RPC Error -32601: Method not found')) : standIn.rpc.call(method as 'get_info', params as never)) as NodeCaller['call'],
    };
    writePreferences(standIn.me, { ...defaultPreferences(), followedUsers: [source('user', OTHER_USER)] });
    const stored = localStorage.getItem(entryKey(standIn.me));
    await expect(synchronisePreferences(failing, standIn.me, standIn.me)).rejects.toThrow('-32601');
    expect(localStorage.getItem(entryKey(standIn.me))).toBe(stored);
    expect((await listed()).users).not.toContain(OTHER_USER);
  }, 30_000);
});

describe('the store as the node identity', () => {
  let wrapper: ReturnType<typeof nodeModeWrapper>;
  beforeAll(() => {
    embedInShell(standIn.qn.endpoint, standIn.qn.authHeader, standIn.address);
    wrapper = standIn.wrapper();
  });
  afterAll(() => setEmbedded(false));

  it('mirrors follows, refuses empty ids, and a follow made here is not undone by its own next synchronisation', async () => {
    const send = vi.spyOn(standIn.rpc, 'call');
    const first = renderHook(() => useFeedPreferences(), { wrapper });
    const second = renderHook(() => useFeedPreferences(), { wrapper });
    await waitFor(() => expect(first.result.current.loading).toBe(false));
    await waitFor(() => expect(send.mock.calls.some(([m]) => m === 'list_followed_users')).toBe(true));
    // The synchronisation writes its merge; every copy reads it.
    await waitFor(() => expect(second.result.current.isFollowingSpace(standIn.space.Gardening!)).toBe(true));
    expect(second.result.current.isFollowingSpace(spaceIdToHex(standIn.space.Gardening!)!)).toBe(true);

    const sent = send.mock.calls.length;
    act(() => {
      first.result.current.followSpace('');
      first.result.current.followUser('');
    });
    expect(send.mock.calls.length).toBe(sent);
    expect(second.result.current.preferences.followedUsers).toEqual([]);

    act(() => first.result.current.followSpace(standIn.space.Chess!, 'Chess'));
    expect(second.result.current.preferences.followedSpaces.map((r) => r.displayName)).toContain('Chess');
    await waitFor(async () => expect((await listed()).spaces).toContain(spaceIdToHex(standIn.space.Chess!)));
    act(() => first.result.current.muteSpace(standIn.space.Chess!, true));
    expect(second.result.current.isSpaceMuted(standIn.space.Chess!)).toBe(true);
    first.unmount();
    second.unmount();

    // Unfollowed elsewhere, then a reload here: the follow made here stays removed.
    await standIn.rpc.call('unfollow_space', { user: standIn.me, space_id: standIn.space.Chess! });
    resetPreferenceSync();
    const reloaded = renderHook(() => useFeedPreferences(), { wrapper });
    await waitFor(() => expect(reloaded.result.current.isFollowingSpace(standIn.space.Chess!)).toBe(false));
    expect((await listed()).spaces).not.toContain(spaceIdToHex(standIn.space.Chess!));
    reloaded.unmount();
    send.mockRestore();
  }, 60_000);
});
