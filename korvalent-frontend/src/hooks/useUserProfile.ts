// Profile reads through the page's cache of node reads: whole profiles (a
// minute), the forum's display names (five minutes, misses included) and the
// feed's achievements (a minute). Views of one member share one read. A
// failed profile or achievement read is never cached as a value: the next
// view asks again.
import type { QueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useMemo, useState } from 'react';

import { getProfileSpaceId } from '../ids/identifiers';
import { getNodeQueryClient, nodeKeys, useNodeQueryClient } from '../reads/nodeQueries';
import {
  ACHIEVEMENTS_CACHE_TTL_MS,
  DISPLAY_NAME_BATCH,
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

/** The name in the profile of a hex key; a failed read counts as no name (and is cached as such). */
function readDisplayName(rpc: ProfileRpc, key: string): Promise<string | null> {
  return getUserProfile(rpc, key).then(
    (result) => (result && typeof result.display_name === 'string' && result.display_name ? result.display_name : null),
    () => null,
  );
}

/** A fresh cached name of an id: a string, null for a known miss, undefined when there is none. */
function freshName(cache: QueryClient, id: string): string | null | undefined {
  const state = cache.getQueryState<string | null>(nodeKeys.displayName(id));
  if (state?.data === undefined) return undefined;
  return Date.now() - state.dataUpdatedAt < DISPLAY_NAME_CACHE_TTL_MS ? state.data : undefined;
}

/** One lookup per id at a time; the answer (or the miss) is cached under the id as given. */
export function resolveDisplayName(rpc: ProfileRpc, id: string, cache: QueryClient = getNodeQueryClient()): Promise<string | null> {
  const key = displayNameKey(id);
  if (!key) return Promise.resolve(null);
  return cache.fetchQuery({
    queryKey: nodeKeys.displayName(id),
    queryFn: () => readDisplayName(rpc, key),
    staleTime: DISPLAY_NAME_CACHE_TTL_MS,
  });
}

function nameValue(id: string, name: string | null | undefined, loading: boolean): DisplayNameValue {
  return name ? { displayName: name, isResolved: true, loading: false } : { displayName: shortenId(id), isResolved: false, loading };
}

export function useDisplayName(id: string | null | undefined, inlineName?: string | null): DisplayNameValue {
  const { rpc, connected } = useRpc();
  const key = id && !inlineName ? displayNameKey(id) : null;
  const read = useNodeRead<string | null>({
    queryKey: nodeKeys.displayName(id ?? ''),
    read: rpc && key ? () => readDisplayName(rpc, key) : undefined,
    ready: Boolean(rpc && connected),
    freshMs: DISPLAY_NAME_CACHE_TTL_MS,
    onMount: 'keep',
  });

  if (!id) return { displayName: '', isResolved: false, loading: false };
  if (inlineName) return { displayName: inlineName, isResolved: true, loading: false };
  return nameValue(id, read.data, read.loading);
}

export function useDisplayNames(ids: readonly string[], inlineNames?: Readonly<Record<string, string | undefined>>): Map<string, DisplayNameValue> {
  const { rpc, connected } = useRpc();
  const cache = useNodeQueryClient();
  const unique = useMemo(() => Array.from(new Set(ids.filter(Boolean))), [ids.join('\n')]); // eslint-disable-line react-hooks/exhaustive-deps
  const [resolved, setResolved] = useState<Map<string, string | null>>(new Map());
  const [pending, setPending] = useState<Set<string>>(new Set());

  useEffect(() => {
    const known = new Map<string, string | null>();
    const todo: string[] = [];
    for (const id of unique) {
      const inline = inlineNames?.[id];
      if (inline) continue;
      const cached = freshName(cache, id);
      if (cached !== undefined) known.set(id, cached);
      else todo.push(id);
    }
    setResolved(known);
    if (!rpc || !connected || todo.length === 0) {
      setPending(new Set());
      return;
    }
    setPending(new Set(todo));
    let live = true;
    void (async () => {
      // A batch at a time, each shown as it completes; a name another view
      // is already reading is not asked twice.
      for (let i = 0; i < todo.length && live; i += DISPLAY_NAME_BATCH) {
        const batch = todo.slice(i, i + DISPLAY_NAME_BATCH);
        const answers = await Promise.all(batch.map((id) => resolveDisplayName(rpc, id, cache)));
        if (!live) return;
        setResolved((prev) => {
          const next = new Map(prev);
          batch.forEach((id, k) => next.set(id, answers[k]));
          return next;
        });
        setPending((prev) => {
          const next = new Set(prev);
          for (const id of batch) next.delete(id);
          return next;
        });
      }
    })();
    return () => {
      live = false;
    };
  }, [unique, rpc, connected, cache]); // eslint-disable-line react-hooks/exhaustive-deps

  return useMemo(() => {
    const map = new Map<string, DisplayNameValue>();
    for (const id of unique) {
      const inline = inlineNames?.[id];
      map.set(id, inline ? { displayName: inline, isResolved: true, loading: false } : nameValue(id, resolved.get(id), pending.has(id)));
    }
    return map;
  }, [unique, inlineNames, resolved, pending]);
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
