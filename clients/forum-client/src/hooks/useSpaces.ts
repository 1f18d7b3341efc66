// The forum's social spaces. Cached lists show at once (memory, then the
// "sc:" store) and are refreshed from the node in the background; spaces
// whose name the node lacks are hidden until a name lookup brings it.
import { getMediaCache, useRpc, type KorvalentRpc, type ListSpacesResult, type SpaceSummary } from 'korvalent-frontend';
import { useCallback, useEffect, useRef, useState } from 'react';

import { failureText, ReadSequence, spaceFromSummary, type Space } from '../lib/content';
import { logger } from '../lib/logger';

export interface SpacesState {
  spaces: Space[];
  loading: boolean;
  error: string | null;
  refetch(): void;
}

export const SPACES_CACHE_KEY = 'spaces';
const MEMORY_TTL_MS = 5 * 60_000;
const STORAGE_TTL_MS = 30 * 60_000;
const REFRESH_AFTER_CACHE_MS = 100;
const REREAD_AFTER_NAMES_MS = 1_500;
const PAGE_SIZE = 100;
const PLACEHOLDER_NAME = /^Space [0-9a-f]{8}$/;

// Name lookups go out once per space per page load, whatever the number of
// hook instances.
const askedNames = new Set<string>();

/**
 * Every social entry of the node's list, page by page. A node that answers
 * an empty page, or a page with nothing new, ends the walk.
 */
async function listSocialSpaces(rpc: KorvalentRpc): Promise<SpaceSummary[]> {
  const seen = new Set<string>();
  const social: SpaceSummary[] = [];
  for (let offset = 0; ; offset += PAGE_SIZE) {
    const page = await rpc.call<ListSpacesResult>('list_spaces', { limit: PAGE_SIZE, offset });
    const entries = page?.spaces ?? [];
    let fresh = 0;
    for (const entry of entries) {
      if (seen.has(entry.space_id)) continue;
      seen.add(entry.space_id);
      fresh += 1;
      if (entry.class === 'social') social.push(entry);
    }
    if (fresh === 0 || offset + PAGE_SIZE >= (page?.total ?? 0)) return social;
  }
}

const needsName = (entry: SpaceSummary): boolean => !entry.name || PLACEHOLDER_NAME.test(entry.name);

export function useSpaces(): SpacesState {
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const [spaces, setSpaces] = useState<Space[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  const live = useRef({ rpc, ready });
  live.current = { rpc, ready };
  const mounted = useRef(true);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const sequence = useRef(new ReadSequence());
  // A background refresh that came due before the client was ready runs
  // as soon as it is.
  const refreshOwed = useRef(false);

  const later = useCallback((ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      if (mounted.current) run();
    }, ms);
    timers.current.add(timer);
  }, []);

  const read = useCallback(
    async (bypass: boolean, background: boolean): Promise<void> => {
      const cache = getMediaCache();
      if (!bypass) {
        const inMemory = cache.getFromMemory<Space[]>(SPACES_CACHE_KEY);
        if (inMemory) {
          setSpaces(inMemory);
          setLoading(false);
          return;
        }
        const stored = cache.getFromStorage<Space[]>(SPACES_CACHE_KEY);
        if (stored) {
          setSpaces(stored);
          setLoading(false);
          cache.setInMemory(SPACES_CACHE_KEY, stored, MEMORY_TTL_MS);
          later(REFRESH_AFTER_CACHE_MS, () => void read(true, true));
          return;
        }
      }
      const { rpc: client, ready: isReady } = live.current;
      if (!client || !isReady) {
        if (background) refreshOwed.current = true;
        setLoading(false);
        return;
      }
      const seq = sequence.current.next();
      if (!background) setLoading(true);
      try {
        const social = await listSocialSpaces(client);
        if (!mounted.current || !sequence.current.show(seq)) return;
        const list = social.filter((entry) => entry.name).map(spaceFromSummary);
        cache.setInMemory(SPACES_CACHE_KEY, list, MEMORY_TTL_MS);
        cache.setInStorage(SPACES_CACHE_KEY, list, STORAGE_TTL_MS);
        setSpaces(list);
        setError(null);
        const unnamed = social.filter((entry) => needsName(entry) && !askedNames.has(entry.space_id));
        for (const entry of unnamed) {
          askedNames.add(entry.space_id);
          client
            .call('resolve_space_name', { space_id: entry.space_id })
            .catch((e: unknown) => logger.warn('[Spaces] resolve_space_name failed', failureText(e, String(e))));
        }
        if (unnamed.length > 0) later(REREAD_AFTER_NAMES_MS, () => void read(true, true));
      } catch (e) {
        // The spaces already shown stay.
        if (mounted.current) setError(failureText(e, 'Failed to fetch spaces'));
      } finally {
        if (mounted.current && !background) setLoading(false);
      }
    },
    [later],
  );

  useEffect(() => {
    mounted.current = true;
    const pending = timers.current;
    return () => {
      mounted.current = false;
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  useEffect(() => {
    setError(null);
    if (ready && refreshOwed.current) {
      refreshOwed.current = false;
      void read(true, true);
    } else {
      void read(false, false);
    }
  }, [rpc, ready, read]);

  const refetch = useCallback(() => void read(true, false), [read]);
  return { spaces, loading, error, refetch };
}
