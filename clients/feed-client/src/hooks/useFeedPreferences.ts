// The one preference store every feed view reads. Each use holds its own
// copy, read again whenever any copy writes. Follows and saves are mirrored
// to the node; once per page load and identity the local copy is merged with
// the node's lists, as one read of the node query cache.
import {
  errorMessage,
  getNodeQueryClient,
  nodeKeys,
  sameSpaceId,
  sameUserId,
  useIdentityContext,
  useNodeQueryClient,
  useParentRpcConfig,
  useRpc,
  type NodeCaller,
} from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useState } from 'react';

import {
  defaultPreferences,
  markSynced,
  planSync,
  PREFERENCES_CHANGED_EVENT,
  readPreferences,
  readSynced,
  syncedId,
  writePreferences,
  writeSynced,
  type FeedPreferences,
  type FeedSettings,
  type FeedSource,
  type SyncedKind,
} from '../lib/preferences';

export interface FeedPreferencesValue {
  preferences: FeedPreferences;
  loading: boolean;
  /**
   * The node's lists are not merged in yet: this page load's first
   * synchronisation for the identity has not ended (well or not).
   */
  synchronising: boolean;
  followSpace(spaceId: string, name?: string): void;
  unfollowSpace(spaceId: string): void;
  muteSpace(spaceId: string, muted: boolean): void;
  isFollowingSpace(spaceId: string): boolean;
  isSpaceMuted(spaceId: string): boolean;
  followUser(userId: string, name?: string): void;
  unfollowUser(userId: string): void;
  muteUser(userId: string, muted: boolean): void;
  isFollowingUser(userId: string): boolean;
  isUserMuted(userId: string): boolean;
  savePost(contentId: string): void;
  unsavePost(contentId: string): void;
  updateSettings(settings: Partial<FeedSettings>): void;
  savedPostIds: ReadonlySet<string>;
}

/** This page load's synchronisations, one per identity: the cache keeps them for the page's life. */
const preferenceSyncKeys = () => [...nodeKeys.all, 'feed', 'preference_sync'] as const;
const preferenceSyncKey = (identityKey: string) => [...preferenceSyncKeys(), identityKey] as const;

/** For tests: the next use synchronises again, as after a reload. */
export function resetPreferenceSync(): void {
  getNodeQueryClient().removeQueries({ queryKey: preferenceSyncKeys() });
}

/** For tests: resolves once every synchronisation started so far has ended. */
export async function preferenceSyncsSettled(): Promise<void> {
  const running = getNodeQueryClient().getQueryCache().findAll({ queryKey: preferenceSyncKeys(), fetchStatus: 'fetching' });
  await Promise.allSettled(running.map((query) => query.promise));
}

/** Merges the local entry under `prefKey` with the node's lists for `user`. */
export async function synchronisePreferences(rpc: NodeCaller, user: string, prefKey: string): Promise<void> {
  const [spaces, posts, users] = await Promise.all([
    rpc.call('list_followed_spaces', { user }),
    rpc.call('list_saved_posts', { user }),
    rpc.call('list_followed_users', { user }),
  ]);
  const before = readPreferences(prefKey);
  const plan = planSync(
    before,
    { spaces: spaces?.spaces ?? [], posts: posts?.posts ?? [], users: users?.users ?? [] },
    readSynced(prefKey),
  );
  const pushed = async (kind: SyncedKind, id: string, send: () => Promise<unknown>) => {
    try {
      await send();
      plan.synced[kind].add(syncedId(kind, id));
    } catch {
      // Still local only: the next synchronisation pushes it again.
    }
  };
  for (const id of plan.push.spaces) await pushed('spaces', id, () => rpc.call('follow_space', { user, space_id: id }));
  for (const id of plan.push.posts) await pushed('posts', id, () => rpc.call('save_post', { user, content_id: id }));
  for (const id of plan.push.users) await pushed('users', id, () => rpc.call('follow_user', { user, target: id }));
  // Settings written meanwhile stay, and so do follows and saves made here while the pushes ran.
  const current = readPreferences(prefKey);
  const added = <T,>(now: readonly T[], then: readonly T[], merged: readonly T[], key: (item: T) => string) => {
    const known = new Set([...then, ...merged].map(key));
    return now.filter((item) => !known.has(key(item)));
  };
  const byId = (r: FeedSource) => r.id;
  const same = (id: string) => id;
  writeSynced(prefKey, plan.synced);
  writePreferences(prefKey, {
    ...current,
    followedSpaces: [...plan.merged.followedSpaces, ...added(current.followedSpaces, before.followedSpaces, plan.merged.followedSpaces, byId)],
    followedUsers: [...plan.merged.followedUsers, ...added(current.followedUsers, before.followedUsers, plan.merged.followedUsers, byId)],
    savedPosts: [...plan.merged.savedPosts, ...added(current.savedPosts, before.savedPosts, plan.merged.savedPosts, same)],
  });
}

type Change = (preferences: FeedPreferences) => FeedPreferences;
type SourceList = 'followedSpaces' | 'followedUsers';

// Either spelling of an id names one source.
const same = (list: SourceList) => (list === 'followedSpaces' ? sameSpaceId : sameUserId);

export function useFeedPreferences(): FeedPreferencesValue {
  const { identity, isLoading: identityLoading } = useIdentityContext();
  const parent = useParentRpcConfig();
  const { rpc, connected } = useRpc();
  const identityKey = identity?.publicKey || null;
  const prefKey = identityKey ?? parent?.nodeAddress ?? null;
  const [preferences, setPreferences] = useState<FeedPreferences>(defaultPreferences);
  // The key whose preferences were read after its synchronisation ended:
  // state set with the preferences, so that no render sees the end of the
  // synchronisation without the lists it brought.
  const [readAfterSync, setReadAfterSync] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const client = useNodeQueryClient();

  useEffect(() => {
    if (identityLoading) return;
    const read = (key: string) => {
      setPreferences(readPreferences(key));
      const status = client.getQueryState(preferenceSyncKey(key))?.status;
      setReadAfterSync(status === 'success' || status === 'error' ? key : null);
    };
    if (prefKey) read(prefKey);
    else setPreferences(defaultPreferences());
    setLoading(false);
    if (!prefKey) return;
    const reload = () => read(prefKey);
    window.addEventListener(PREFERENCES_CHANGED_EVENT, reload);
    return () => window.removeEventListener(PREFERENCES_CHANGED_EVENT, reload);
  }, [identityLoading, prefKey, client]);

  // One synchronisation for the identity while it runs or once it went
  // well; one that failed is started again by the next use.
  useEffect(() => {
    if (!rpc || !connected || !identityKey || !prefKey) return;
    const queryKey = preferenceSyncKey(identityKey);
    const state = client.getQueryState(queryKey);
    if (state && !(state.status === 'error' && state.fetchStatus === 'idle')) return;
    client
      .fetchQuery({ queryKey, queryFn: () => synchronisePreferences(rpc, identityKey, prefKey).then(() => true), staleTime: Infinity, gcTime: Infinity })
      .catch((error: unknown) => console.warn('[FeedPrefs] Synchronisation failed:', errorMessage(error, String(error))))
      // Every copy hears that the node's lists are in (or will not come).
      .finally(() => window.dispatchEvent(new Event(PREFERENCES_CHANGED_EVENT)));
  }, [rpc, connected, identityKey, prefKey, client]);
  // Until the preferences were read after the identity's first
  // synchronisation ended, well or not.
  const synchronising = Boolean(rpc && connected && identityKey && prefKey && readAfterSync !== identityKey);

  // Another client may have changed the entry since this copy read it: each
  // change applies to the stored entry as it is now.
  const change = useCallback(
    (apply: Change) => {
      if (!prefKey) {
        console.warn('[FeedPrefs] No identity or node address - cannot persist preferences');
        setPreferences(apply);
        return;
      }
      writePreferences(prefKey, apply(readPreferences(prefKey)));
    },
    [prefKey],
  );

  const mirror = useCallback(
    (method: 'follow_space' | 'unfollow_space' | 'follow_user' | 'unfollow_user' | 'save_post' | 'unsave_post', id: string) => {
      if (!rpc || !identityKey) return;
      const user = identityKey;
      const call =
        method === 'follow_space' || method === 'unfollow_space'
          ? rpc.call(method, { user, space_id: id })
          : method === 'follow_user' || method === 'unfollow_user'
            ? rpc.call(method, { user, target: id })
            : rpc.call(method, { user, content_id: id });
      const kind: SyncedKind = method.endsWith('space') ? 'spaces' : method.endsWith('user') ? 'users' : 'posts';
      const present = !method.startsWith('un');
      call.then(
        () => prefKey && markSynced(prefKey, kind, id, present),
        (error: unknown) => console.warn(`[FeedPrefs] ${method} did not reach the node:`, errorMessage(error, String(error))),
      );
    },
    [rpc, identityKey, prefKey],
  );

  const follow = useCallback(
    (type: FeedSource['type'], id: string, name?: string) => {
      const list: SourceList = type === 'space' ? 'followedSpaces' : 'followedUsers';
      change((p) =>
        p[list].some((r) => same(list)(r.id, id))
          ? p
          : { ...p, [list]: [...p[list], { type, id, displayName: name, addedAt: Date.now(), muted: false, notifications: true }] },
      );
      mirror(type === 'space' ? 'follow_space' : 'follow_user', id);
    },
    [change, mirror],
  );

  const value = useMemo<FeedPreferencesValue>(() => {
    const without = (list: SourceList, id: string): Change => (p) => ({ ...p, [list]: p[list].filter((r) => !same(list)(r.id, id)) });
    const mute = (list: SourceList, id: string, muted: boolean): Change => (p) => ({
      ...p,
      [list]: p[list].map((r) => (same(list)(r.id, id) ? { ...r, muted } : r)),
    });
    const findSpace = (id: string) => preferences.followedSpaces.find((r) => sameSpaceId(r.id, id));
    const findUser = (id: string) => preferences.followedUsers.find((r) => sameUserId(r.id, id));
    return {
      preferences,
      loading,
      synchronising,
      followSpace(spaceId, name) {
        if (!spaceId) {
          console.warn('[FeedPrefs] Cannot follow space with empty ID');
          return;
        }
        follow('space', spaceId, name);
      },
      unfollowSpace(spaceId) {
        change(without('followedSpaces', spaceId));
        mirror('unfollow_space', spaceId);
      },
      muteSpace: (spaceId, muted) => change(mute('followedSpaces', spaceId, muted)),
      isFollowingSpace: (spaceId) => !!findSpace(spaceId),
      isSpaceMuted: (spaceId) => findSpace(spaceId)?.muted ?? false,
      followUser(userId, name) {
        if (!userId) {
          console.warn('[FeedPrefs] Cannot follow user with empty ID');
          return;
        }
        follow('user', userId, name);
      },
      unfollowUser(userId) {
        change(without('followedUsers', userId));
        mirror('unfollow_user', userId);
      },
      muteUser: (userId, muted) => change(mute('followedUsers', userId, muted)),
      isFollowingUser: (userId) => !!findUser(userId),
      isUserMuted: (userId) => findUser(userId)?.muted ?? false,
      savePost(contentId) {
        change((p) => (p.savedPosts.includes(contentId) ? p : { ...p, savedPosts: [...p.savedPosts, contentId] }));
        mirror('save_post', contentId);
      },
      unsavePost(contentId) {
        change((p) => ({ ...p, savedPosts: p.savedPosts.filter((id) => id !== contentId) }));
        mirror('unsave_post', contentId);
      },
      updateSettings: (settings) => change((p) => ({ ...p, ...settings })),
      savedPostIds: new Set(preferences.savedPosts),
    };
  }, [preferences, loading, synchronising, change, mirror, follow]);
  return value;
}

export interface FollowToggle {
  isFollowing: boolean;
  isMuted: boolean;
  toggle(): void;
  toggleMute(): void;
  loading: boolean;
}

function useFollow(type: FeedSource['type'], id: string): FollowToggle {
  const p = useFeedPreferences();
  const space = type === 'space';
  const isFollowing = space ? p.isFollowingSpace(id) : p.isFollowingUser(id);
  const isMuted = space ? p.isSpaceMuted(id) : p.isUserMuted(id);
  const follow = space ? p.followSpace : p.followUser;
  const unfollow = space ? p.unfollowSpace : p.unfollowUser;
  const mute = space ? p.muteSpace : p.muteUser;
  return {
    isFollowing,
    isMuted,
    toggle: () => (isFollowing ? unfollow(id) : follow(id)),
    toggleMute: () => mute(id, !isMuted),
    loading: p.loading,
  };
}

export const useFollowSpace = (spaceId: string): FollowToggle => useFollow('space', spaceId);
export const useFollowUser = (userId: string): FollowToggle => useFollow('user', userId);
