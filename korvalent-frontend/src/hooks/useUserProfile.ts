// Profile reads through the page's cache of node reads: whole profiles (a
// minute), the forum's display names (five minutes, misses included) and the
// feed's achievements (a minute). Views of one member share one read. A
// failed profile or achievement read is never cached as a value: the next
// view asks again.
import { useQueries, useQuery } from '@tanstack/react-query';
import { useCallback, useMemo } from 'react';

import { getProfileSpaceId } from '../ids/identifiers';
import { freshDisplayName, getNodeQueryClient, nodeKeys, nodeQueries, readDisplayName, useNodeQueryClient } from '../reads/nodeQueries';
import { useReadAgainOn } from '../reads/useNodePoll';
import {
  ACHIEVEMENTS_CACHE_TTL_MS,
  DISPLAY_NAME_CACHE_TTL_MS,
  PROFILE_CACHE_TTL_MS,
  displayNameKey,
  emptyProfile,
  getAchievements,
  getUserProfile,
  mapCompactProfile,
  mapUserProfile,
  parseAchievements,
  shortenId,
  type CompactUserProfile,
  type ProfileRpc,
  type UserProfile,
} from '../profile/profile';
import { useRpc } from '../providers/RpcProvider';
import { errorMessage } from '../rpc/rpcErrors';
import { useClientProfile } from '../client/profile';
import type { ProfileOptions } from '../profile/profileOptions';
import { useNodeRead } from './content/nodeRead';
import type { Achievement } from '../types/node';

/**
 * Drops one cached profile (after the member saved their own): the views
 * showing it keep it until their next read, and a new view reads it again.
 */
export function clearProfileCache(id: string): void {
  const cache = getNodeQueryClient();
  const views = cache.getQueryCache().findAll({ queryKey: nodeKeys.profiles(), predicate: ({ queryKey }) => queryKey[2] === 'view' && queryKey[4] === id });
  for (const { queryKey } of views) {
    // Dated at 0, the answer is stale for every reader; no view goes blank.
    if (cache.getQueryData(queryKey) !== undefined) cache.setQueryData(queryKey, (kept: unknown) => kept, { updatedAt: 0 });
  }
}

/** For tests and sign-out: every profile, name and achievement read. */
export function clearAllProfileCaches(): void {
  getNodeQueryClient().removeQueries({ queryKey: nodeKeys.profiles() });
}

const FETCH_FAILED = 'Failed to fetch profile';

/** One read as the client's view; throws on a failed call. */
export async function readUserProfile(rpc: ProfileRpc, id: string, options: Readonly<ProfileOptions>): Promise<UserProfile | CompactUserProfile> {
  const result = await getUserProfile(rpc, id);
  if (options.lenientView) return mapCompactProfile(id, result);
  let spaceId: string;
  try {
    spaceId = /^[0-9a-f]{64}$/i.test(id) ? await getProfileSpaceId(id.toLowerCase()) : '';
  } catch {
    spaceId = '';
  }
  return mapUserProfile(id, spaceId, result, options);
}

export interface UserProfileValue<P> {
  profile: P | null;
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

/**
 * A member's profile as the client's view has it: `CompactUserProfile` where
 * the profile's `memberProfiles.lenientView` is set, else `UserProfile`.
 */
export function useUserProfile<P extends UserProfile | CompactUserProfile = UserProfile>(id: string | null | undefined): UserProfileValue<P> {
  const { rpc, connected, authReady } = useRpc();
  const cache = useNodeQueryClient();
  const { name: client, memberProfiles: options } = useClientProfile();
  const ready = Boolean(rpc && connected && (!options.waitsForAuth || authReady !== false));
  const queryKey = useMemo(() => nodeKeys.profile(client, id ?? ''), [client, id]);
  const read = useNodeRead<UserProfile | CompactUserProfile>({
    queryKey,
    read: id && rpc ? () => readUserProfile(rpc, id, options) : undefined,
    ready,
    freshMs: PROFILE_CACHE_TTL_MS,
    onMount: 'keep',
  });

  const { refetch: readAgain } = read;
  const canRead = Boolean(id && ready);
  const refetch = useCallback(async () => {
    // While a read of this profile is out, its answer is the one to show.
    if (!canRead || cache.isFetching({ queryKey, exact: true }) > 0) return;
    await readAgain();
  }, [canRead, cache, queryKey, readAgain]);

  // A failure shows the empty profile (the chat's: no profile, and no error).
  let profile = read.data ?? null;
  let error: string | null = null;
  if (id && read.error) {
    profile ??= options.lenientView ? mapCompactProfile(id, null) : emptyProfile(id);
    if (!options.lenientView) error = errorMessage(read.error, FETCH_FAILED);
  }
  return { profile: profile as P | null, loading: read.loading, error, refetch };
}

// --- Display names (forum) --------------------------------------------------

export interface DisplayNameValue {
  displayName: string;
  isResolved: boolean;
  loading: boolean;
}

function nameValue(id: string, name: string | null | undefined, loading: boolean): DisplayNameValue {
  return name ? { displayName: name, isResolved: true, loading: false } : { displayName: shortenId(id), isResolved: false, loading };
}

export function useDisplayName(id: string | null | undefined, inlineName?: string | null): DisplayNameValue {
  const { rpc, connected } = useRpc();
  const asked = id && !inlineName && displayNameKey(id) ? id : null;
  const read = useNodeRead<string | null>({
    queryKey: nodeKeys.displayName(id ?? ''),
    read: rpc && asked ? () => readDisplayName(rpc, asked) : undefined,
    ready: Boolean(rpc && connected),
    freshMs: DISPLAY_NAME_CACHE_TTL_MS,
    onMount: 'keep',
  });

  if (!id) return { displayName: '', isResolved: false, loading: false };
  if (inlineName) return { displayName: inlineName, isResolved: true, loading: false };
  return nameValue(id, read.data, read.loading);
}

/**
 * The names of a list's members, read a batch at a time by one walk on the
 * cache; each member's name shows from the cache as its batch completes.
 */
export function useDisplayNames(ids: readonly string[], inlineNames?: Readonly<Record<string, string | undefined>>): Map<string, DisplayNameValue> {
  const { rpc, connected } = useRpc();
  const cache = useNodeQueryClient();
  const unique = useMemo(() => Array.from(new Set(ids.filter(Boolean))), [ids.join('\n')]); // eslint-disable-line react-hooks/exhaustive-deps
  const asked = useMemo(() => unique.filter((id) => !inlineNames?.[id]), [unique, inlineNames]);
  const usable = Boolean(rpc && connected);
  const batches = nodeQueries.displayNameBatches(usable && asked.length > 0 ? rpc : null, asked);
  const walk = useQuery(batches, cache);
  // A new connection walks again.
  useReadAgainOn(batches.queryKey, usable && asked.length > 0, rpc);
  // The names as the cache holds them; these views read nothing themselves.
  const names = useQueries({ queries: asked.map((id) => ({ ...nodeQueries.displayName(rpc, id), enabled: false })) }, cache);

  const walking = usable && walk.isFetching;
  const shown = names.map((q) => `${q.dataUpdatedAt}:${q.data ?? ''}`).join('\n');
  return useMemo(() => {
    const held = new Map(asked.map((id, i) => [id, names[i]]));
    const map = new Map<string, DisplayNameValue>();
    for (const id of unique) {
      const inline = inlineNames?.[id];
      if (inline) {
        map.set(id, { displayName: inline, isResolved: true, loading: false });
        continue;
      }
      // While the walk runs, a name older than its freshness waits for the
      // walk's answer; after it, the names stay as read.
      const q = held.get(id);
      const current = q?.data !== undefined && (!walking || freshDisplayName(q));
      map.set(id, nameValue(id, current ? q.data : undefined, walking && !current));
    }
    return map;
    // shown: what `names` holds, as text; names itself is new on every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [unique, asked, inlineNames, shown, walking]);
}

// --- Achievements (feed) ----------------------------------------------------

export interface AchievementsValue {
  achievements: Achievement[];
  loading: boolean;
  refetch(): Promise<void>;
}

const NO_ACHIEVEMENTS: Achievement[] = [];

async function readAchievements(rpc: ProfileRpc, id: string): Promise<Achievement[]> {
  try {
    return parseAchievements(await getAchievements(rpc, id));
  } catch (caught) {
    console.warn('[Achievements] Failed to fetch achievements:', errorMessage(caught, 'unknown error'));
    throw caught;
  }
}

/** A failure shows no achievements, never an error. */
export function useAchievements(id: string | null | undefined): AchievementsValue {
  const { rpc, connected } = useRpc();
  const read = useNodeRead<Achievement[]>({
    queryKey: nodeKeys.achievements(id ?? ''),
    read: id && rpc ? () => readAchievements(rpc, id) : undefined,
    ready: Boolean(rpc && connected),
    freshMs: ACHIEVEMENTS_CACHE_TTL_MS,
    onMount: 'keep',
  });
  const { refetch: readAgain } = read;
  const canRead = Boolean(id && rpc && connected);
  const refetch = useCallback(async () => {
    if (canRead) await readAgain();
  }, [canRead, readAgain]);
  return { achievements: read.data ?? NO_ACHIEVEMENTS, loading: read.loading, refetch };
}
