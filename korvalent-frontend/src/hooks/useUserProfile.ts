// Profile reads with their page-memory caches: whole profiles (a minute),
// the forum's display names (five minutes, misses included) and the feed's
// achievements. A failed read is never cached as "no profile": the next
// view asks again.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { getProfileSpaceId } from '../lib/identifiers';
import {
  ACHIEVEMENTS_CACHE_TTL_MS,
  DISPLAY_NAME_BATCH,
  DISPLAY_NAME_CACHE_TTL_MS,
  PROFILE_CACHE_TTL_MS,
  createTtlCache,
  displayNameKey,
  emptyProfile,
  getAchievements,
  getUserProfile,
  mapChatProfile,
  mapUserProfile,
  parseAchievements,
  shortenId,
  type Achievement,
  type ChatUserProfile,
  type ProfileRpc,
  type UserProfile,
} from '../lib/profile';
import { useRpc } from '../providers/RpcProvider';
import { errorMessage } from '../lib/rpcErrors';
import { PROFILE_CLIENT_OPTIONS } from '../lib/profileOptions';
import type { ClientName } from '../lib/rpc';

const profiles = createTtlCache<UserProfile | ChatUserProfile>(PROFILE_CACHE_TTL_MS);
const names = createTtlCache<string | null>(DISPLAY_NAME_CACHE_TTL_MS);
const achievementsCache = createTtlCache<Achievement[]>(ACHIEVEMENTS_CACHE_TTL_MS);
const namesInFlight = new Map<string, Promise<string | null>>();

const cacheKey = (client: string, id: string) => `${client}:${id}`;

/** Drops one cached profile (after the member saved their own). */
export function clearProfileCache(id: string): void {
  for (const client of Object.keys(PROFILE_CLIENT_OPTIONS)) profiles.delete(cacheKey(client, id));
}

/** For tests and sign-out: every profile, name and achievement cache. */
export function clearAllProfileCaches(): void {
  profiles.clear();
  names.clear();
  achievementsCache.clear();
  namesInFlight.clear();
}

const FETCH_FAILED = 'Failed to fetch profile';


/** One read as the client's view; throws on a failed call. */
export async function readUserProfile(rpc: ProfileRpc, id: string, client: ClientName): Promise<UserProfile | ChatUserProfile> {
  const result = await getUserProfile(rpc, id);
  if (PROFILE_CLIENT_OPTIONS[client].chatView) return mapChatProfile(id, result);
  let spaceId: string;
  try {
    spaceId = /^[0-9a-f]{64}$/i.test(id) ? await getProfileSpaceId(id.toLowerCase()) : '';
  } catch {
    spaceId = '';
  }
  return mapUserProfile(id, spaceId, result, client);
}

export interface UserProfileValue<P> {
  profile: P | null;
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

export function useUserProfile(id: string | null | undefined, client: Exclude<ClientName, 'chat'>): UserProfileValue<UserProfile>;
export function useUserProfile(id: string | null | undefined, client: 'chat'): UserProfileValue<ChatUserProfile>;
export function useUserProfile(id: string | null | undefined, client: ClientName): UserProfileValue<UserProfile | ChatUserProfile> {
  const { rpc, connected, authReady } = useRpc();
  const options = PROFILE_CLIENT_OPTIONS[client];
  const ready = Boolean(rpc && connected && (!options.waitsForAuth || authReady !== false));
  const [profile, setProfile] = useState<UserProfile | ChatUserProfile | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  const current = useRef(id);
  current.current = id;

  const load = useCallback(
    async (bypassCache: boolean) => {
      if (!id || !rpc || !ready) return;
      if (!bypassCache) {
        const cached = profiles.get(cacheKey(client, id));
        if (cached) {
          setProfile(cached);
          setError(null);
          return;
        }
      }
      if (running.current) return;
      running.current = true;
      setLoading(true);
      try {
        const read = await readUserProfile(rpc, id, client);
        profiles.set(cacheKey(client, id), read);
        if (current.current === id) {
          setProfile(read);
          setError(null);
        }
      } catch (caught) {
        if (current.current === id) {
          if (options.chatView) {
            setProfile(mapChatProfile(id, null));
          } else {
            setProfile(emptyProfile(id));
            setError(errorMessage(caught, FETCH_FAILED));
          }
        }
      } finally {
        running.current = false;
        setLoading(false);
      }
    },
    [id, rpc, ready, client, options],
  );

  useEffect(() => {
    setProfile(null);
    setError(null);
    void load(false);
  }, [load]);

  const refetch = useCallback(() => load(true), [load]);
  return { profile, loading, error, refetch };
}

// --- Display names (forum) --------------------------------------------------

export interface DisplayNameValue {
  displayName: string;
  isResolved: boolean;
  loading: boolean;
}

/** The cached name of an id: a string, null for a known miss, undefined when not cached. */
function cachedName(id: string): string | null | undefined {
  return names.get(id);
}

/** One lookup per id at a time; the answer (or the miss) is cached under the id as given. */
export function resolveDisplayName(rpc: ProfileRpc, id: string): Promise<string | null> {
  const cached = cachedName(id);
  if (cached !== undefined) return Promise.resolve(cached);
  const running = namesInFlight.get(id);
  if (running) return running;
  const key = displayNameKey(id);
  if (!key) return Promise.resolve(null);
  const request = getUserProfile(rpc, key)
    .then(
      (result) => (result && typeof result.display_name === 'string' && result.display_name ? result.display_name : null),
      () => null,
    )
    .then((name) => {
      names.set(id, name);
      namesInFlight.delete(id);
      return name;
    });
  namesInFlight.set(id, request);
  return request;
}

function nameValue(id: string, name: string | null | undefined, loading: boolean): DisplayNameValue {
  return name ? { displayName: name, isResolved: true, loading: false } : { displayName: shortenId(id), isResolved: false, loading };
}

export function useDisplayName(id: string | null | undefined, inlineName?: string | null): DisplayNameValue {
  const { rpc, connected } = useRpc();
  const [name, setName] = useState<string | null | undefined>(() => (id ? cachedName(id) : undefined));
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    if (!id || inlineName) return;
    const cached = cachedName(id);
    setName(cached);
    if (cached !== undefined || !rpc || !connected) return;
    let live = true;
    setLoading(true);
    void resolveDisplayName(rpc, id).then((resolved) => {
      if (!live) return;
      setName(resolved);
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, [id, inlineName, rpc, connected]);

  if (!id) return { displayName: '', isResolved: false, loading: false };
  if (inlineName) return { displayName: inlineName, isResolved: true, loading: false };
  return nameValue(id, name, loading);
}

export function useDisplayNames(ids: readonly string[], inlineNames?: Readonly<Record<string, string | undefined>>): Map<string, DisplayNameValue> {
  const { rpc, connected } = useRpc();
  const unique = useMemo(() => Array.from(new Set(ids.filter(Boolean))), [ids.join('\n')]); // eslint-disable-line react-hooks/exhaustive-deps
  const [resolved, setResolved] = useState<Map<string, string | null>>(new Map());
  const [pending, setPending] = useState<Set<string>>(new Set());

  useEffect(() => {
    const known = new Map<string, string | null>();
    const todo: string[] = [];
    for (const id of unique) {
      const inline = inlineNames?.[id];
      if (inline) continue;
      const cached = cachedName(id);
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
      for (let i = 0; i < todo.length && live; i += DISPLAY_NAME_BATCH) {
        const batch = todo.slice(i, i + DISPLAY_NAME_BATCH);
        const answers = await Promise.all(batch.map((id) => resolveDisplayName(rpc, id)));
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
  }, [unique, rpc, connected]); // eslint-disable-line react-hooks/exhaustive-deps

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

export function useAchievements(id: string | null | undefined): AchievementsValue {
  const { rpc, connected } = useRpc();
  const [achievements, setAchievements] = useState<Achievement[]>([]);
  const [loading, setLoading] = useState(false);

  const load = useCallback(
    async (bypassCache: boolean) => {
      if (!id || !rpc || !connected) return;
      const cached = bypassCache ? undefined : achievementsCache.get(id);
      if (cached) {
        setAchievements(cached);
        return;
      }
      setLoading(true);
      try {
        const list = parseAchievements(await getAchievements(rpc, id));
        achievementsCache.set(id, list);
        setAchievements(list);
      } catch (caught) {
        console.warn('[Achievements] Failed to fetch achievements:', errorMessage(caught, 'unknown error'));
        setAchievements([]);
      } finally {
        setLoading(false);
      }
    },
    [id, rpc, connected],
  );

  useEffect(() => {
    void load(false);
  }, [load]);

  return { achievements, loading, refetch: useCallback(() => load(true), [load]) };
}
