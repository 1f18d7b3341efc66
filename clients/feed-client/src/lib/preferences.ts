// The feed's per-identity preferences: follows (each optionally muted),
// saved posts and the display settings, kept as one local-storage entry per
// preference key, and the merge with the node's preference store.
//
// Follows and saves are shared with other clients and profiles through the
// node, so the merge keeps the set the node listed at the last
// synchronisation: an entry the node no longer lists but listed then was
// removed elsewhere and is dropped here, never pushed back.
import { spaceIdKey, userIdKey } from 'korvalent-frontend';

import type { FollowedSpacesResult, FollowedUsersResult, SavedPostsResult } from 'korvalent-frontend';

export type SortOrder = 'recent' | 'hot';

export interface FeedSource {
  type: 'space' | 'user';
  id: string;
  displayName?: string;
  addedAt: number;
  muted: boolean;
  notifications: boolean;
}

export interface FeedSettings {
  showRepliesInFeed: boolean;
  showEngagementsInFeed: boolean;
  sortOrder: SortOrder;
  compactMode: boolean;
}

export interface FeedPreferences extends FeedSettings {
  followedSpaces: FeedSource[];
  followedUsers: FeedSource[];
  savedPosts: string[];
}

export const PREFERENCES_CHANGED_EVENT = 'korvalent:feed-preferences-changed';

export const DEFAULT_SETTINGS: Readonly<FeedSettings> = {
  showRepliesInFeed: false,
  showEngagementsInFeed: false,
  sortOrder: 'recent',
  compactMode: false,
};

export function defaultPreferences(): FeedPreferences {
  return { ...DEFAULT_SETTINGS, followedSpaces: [], followedUsers: [], savedPosts: [] };
}

export const entryKey = (key: string) => `feed_prefs_${key}`;
// What the node listed at the last synchronisation (and what mirrored
// calls have since put there or taken away), in comparison keys.
export const syncedKey = (key: string) => `feed_prefs_synced_${key}`;

export function readPreferences(key: string): FeedPreferences {
  const defaults = defaultPreferences();
  try {
    const raw = localStorage.getItem(entryKey(key));
    if (!raw) return defaults;
    const stored = JSON.parse(raw) as Partial<{
      followedSpaces: FeedSource[];
      followedUsers: FeedSource[];
      savedPosts: string[];
      settings: Partial<FeedSettings>;
    }>;
    return {
      ...defaults,
      ...stored.settings,
      followedSpaces: Array.isArray(stored.followedSpaces) ? stored.followedSpaces : [],
      followedUsers: Array.isArray(stored.followedUsers) ? stored.followedUsers : [],
      savedPosts: Array.isArray(stored.savedPosts) ? stored.savedPosts : [],
    };
  } catch (error) {
    console.error('[FeedPrefs] Failed to load preferences:', error);
    return defaults;
  }
}

export function writePreferences(key: string, preferences: FeedPreferences): void {
  const { followedSpaces, followedUsers, savedPosts, showRepliesInFeed, showEngagementsInFeed, sortOrder, compactMode } =
    preferences;
  try {
    localStorage.setItem(
      entryKey(key),
      JSON.stringify({
        version: 1,
        followedSpaces,
        followedUsers,
        savedPosts,
        settings: { showRepliesInFeed, showEngagementsInFeed, sortOrder, compactMode },
        lastUpdated: Date.now(),
      }),
    );
  } catch (error) {
    console.error('[FeedPrefs] Failed to save preferences:', error);
  }
  window.dispatchEvent(new Event(PREFERENCES_CHANGED_EVENT));
}

export interface SyncedSets {
  spaces: Set<string>;
  posts: Set<string>;
  users: Set<string>;
}

export function readSynced(key: string): SyncedSets | null {
  try {
    const raw = localStorage.getItem(syncedKey(key));
    if (!raw) return null;
    const stored = JSON.parse(raw) as { spaces?: string[]; posts?: string[]; users?: string[] };
    return { spaces: new Set(stored.spaces ?? []), posts: new Set(stored.posts ?? []), users: new Set(stored.users ?? []) };
  } catch {
    return null;
  }
}

export function writeSynced(key: string, sets: SyncedSets): void {
  try {
    localStorage.setItem(
      syncedKey(key),
      JSON.stringify({ spaces: [...sets.spaces], posts: [...sets.posts], users: [...sets.users] }),
    );
  } catch {
    // Without the record the next synchronisation pushes as if none had happened.
  }
}

export type SyncedKind = keyof SyncedSets;
const COMPARE: Record<SyncedKind, (id: string) => string> = { spaces: spaceIdKey, posts: (id) => id, users: userIdKey };

/** The comparison key of an id in the synchronised sets. */
export function syncedId(kind: SyncedKind, id: string): string {
  return COMPARE[kind](id);
}

/** A mirrored call reached the node: the node now holds (or no longer holds) the id. */
export function markSynced(key: string, kind: SyncedKind, id: string, present: boolean): void {
  const sets = readSynced(key);
  // Before the first synchronisation there is nothing to keep up to date.
  if (!sets) return;
  if (present) sets[kind].add(COMPARE[kind](id));
  else sets[kind].delete(COMPARE[kind](id));
  writeSynced(key, sets);
}

export interface NodeLists {
  spaces: FollowedSpacesResult['spaces'];
  posts: SavedPostsResult['posts'];
  users: FollowedUsersResult['users'];
}

export interface SyncPlan {
  merged: Pick<FeedPreferences, 'followedSpaces' | 'followedUsers' | 'savedPosts'>;
  /** Local entries the node never had: this client's own, pushed in this order. */
  push: { spaces: string[]; posts: string[]; users: string[] };
  /** What the node lists now, to keep as the last synchronised set. */
  synced: SyncedSets;
}

const newSource = (type: FeedSource['type'], id: string, followedAt: number | undefined): FeedSource => ({
  type,
  id,
  addedAt: (followedAt ?? 0) * 1000,
  muted: false,
  notifications: true,
});

interface NodeEntry {
  id: string;
  /** The id forms a local record may hold. */
  forms: string[];
  followedAt?: number;
}

/** One record per node entry in the node's order, then the local-only records (also the ones to push). */
function mergeList(
  type: FeedSource['type'],
  kind: 'spaces' | 'users',
  local: readonly FeedSource[],
  entries: readonly NodeEntry[],
  localOnly: (kind: SyncedKind, id: string) => boolean,
  adopt: (found: FeedSource, entry: NodeEntry) => FeedSource,
): { list: FeedSource[]; push: string[] } {
  const list: FeedSource[] = [];
  const taken = new Set<string>();
  for (const entry of entries) {
    const found = local.find((r) => entry.forms.includes(r.id));
    list.push(found ? adopt(found, entry) : newSource(type, entry.id, entry.followedAt));
    taken.add(COMPARE[kind](entry.id));
  }
  const push: string[] = [];
  for (const r of local) {
    if (!localOnly(kind, r.id) || taken.has(COMPARE[kind](r.id))) continue;
    taken.add(COMPARE[kind](r.id));
    list.push(r);
    push.push(r.id);
  }
  return { list, push };
}

/** The merge of the local copy with the node's lists, given the last synchronised set (null: none yet). */
export function planSync(local: FeedPreferences, node: NodeLists, last: SyncedSets | null): SyncPlan {
  const synced: SyncedSets = { spaces: new Set(), posts: new Set(), users: new Set() };
  for (const s of node.spaces) for (const id of [s.space_id, s.space_id_hex]) if (id) synced.spaces.add(spaceIdKey(id));
  for (const p of node.posts) synced.posts.add(p.content_id);
  for (const u of node.users) for (const id of [u.user, u.address]) if (id) synced.users.add(userIdKey(id));
  const removedElsewhere = (kind: SyncedKind, id: string) => last?.[kind].has(COMPARE[kind](id)) ?? false;
  // Local entries the node does not list: pushed when they are this client's own, dropped when removed elsewhere.
  const localOnly = (kind: SyncedKind, id: string) => !!id && !synced[kind].has(COMPARE[kind](id)) && !removedElsewhere(kind, id);

  const spaceEntries = node.spaces.map((s) => ({ id: s.space_id, forms: [s.space_id, s.space_id_hex], followedAt: s.followed_at }));
  // A local space record takes the node's id; a local user record stays as it is.
  const spaces = mergeList('space', 'spaces', local.followedSpaces, spaceEntries, localOnly, (found, entry) => ({ ...found, id: entry.id }));
  const userEntries = node.users.map((u) => ({ id: u.address || u.user, forms: [u.address, u.user], followedAt: u.followed_at }));
  const users = mergeList('user', 'users', local.followedUsers, userEntries, localOnly, (found) => found);

  const nodePosts = node.posts.map((p) => p.content_id);
  const pushPosts = local.savedPosts.filter((id) => localOnly('posts', id));
  const savedPosts = [...new Set([...nodePosts, ...pushPosts])];

  return {
    merged: { followedSpaces: spaces.list, followedUsers: users.list, savedPosts },
    push: { spaces: spaces.push, posts: pushPosts, users: users.push },
    synced,
  };
}
