// One page of a space's top-level threads. A page read before shows from the
// memory cache at once and is refreshed in the background; threads the node
// knows without their body are asked for from the network and polled for
// until the body arrives or the deadline passes.
import { getMediaCache, useRpc, type ContentResult, type SpaceContentResult } from 'korvalent-frontend';
import { useCallback, useEffect, useRef, useState } from 'react';

import { contentToThread, delay, failureText, ReadSequence, type Thread } from '../lib/content';
import { logger } from '../lib/logger';

export interface SpaceThreadsState {
  threads: Thread[];
  loading: boolean;
  error: string | null;
  fetching: boolean;
  total: number;
  refetch(): void;
}

const PAGE_TTL_MS = 2 * 60_000;
const REFRESH_AFTER_CACHE_MS = 100;
const POLLS = 15;
const POLL_INTERVAL_MS = 2_000;

interface CachedPage {
  threads: Thread[];
  total: number;
}

export const threadsCacheKey = (spaceId: string, offset: number, limit: number): string =>
  `threads:${spaceId}:${offset}:${limit}`;

const hasBody = (item: ContentResult): boolean => item.body !== null && item.body !== undefined;

export function useSpaceThreads(
  spaceId: string | null | undefined,
  { offset = 0, limit = 50 }: { offset?: number; limit?: number } = {},
): SpaceThreadsState {
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const [threads, setThreads] = useState<Thread[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [fetching, setFetching] = useState(false);

  const live = useRef({ rpc, ready });
  live.current = { rpc, ready };
  // Bumped when the page changes or the hook goes: older work then stops.
  const generation = useRef(0);
  const sequence = useRef(new ReadSequence());
  const inFlight = useRef(new Set<string>());
  const unavailable = useRef(new Set<string>());
  const lastItems = useRef<ContentResult[]>([]);

  const read = useCallback(
    async (bypass: boolean, background: boolean): Promise<void> => {
      const gen = generation.current;
      const current = () => gen === generation.current;
      if (!spaceId) {
        setThreads([]);
        setTotal(0);
        setLoading(false);
        return;
      }
      const cache = getMediaCache();
      const key = threadsCacheKey(spaceId, offset, limit);
      if (!bypass) {
        const hit = cache.getFromMemory<CachedPage>(key);
        if (hit) {
          setThreads(hit.threads);
          setTotal(hit.total);
          setLoading(false);
          void delay(REFRESH_AFTER_CACHE_MS).then(() => {
            if (current()) void read(true, true);
          });
          return;
        }
      }
      const { rpc: client, ready: isReady } = live.current;
      if (!client) {
        setLoading(false);
        return;
      }
      // Not ready yet: the page keeps its loading state until it is.
      if (!isReady) return;

      const query = { space_id: spaceId, limit, offset, sort: 'recent' };
      const list = () => client.call<SpaceContentResult>('list_space_posts', query);
      const show = (seq: number, items: ContentResult[], count?: number): void => {
        if (!current() || !sequence.current.show(seq)) return;
        lastItems.current = items;
        setThreads(items.map((item) => contentToThread(item, unavailable.current)));
        if (count !== undefined) setTotal(count);
      };
      const pageTotal = (result: SpaceContentResult | null | undefined, items: ContentResult[]) =>
        result?.total || items.length;

      const seq = sequence.current.next();
      if (!background) setLoading(true);
      let items: ContentResult[];
      try {
        const result = await list();
        items = result?.items ?? [];
        const count = pageTotal(result, items);
        if (!current()) return;
        cache.setInMemory(
          key,
          { threads: items.map((item) => contentToThread(item, unavailable.current)), total: count },
          PAGE_TTL_MS,
        );
        show(seq, items, count);
        setError(null);
      } catch (e) {
        if (current()) setError(failureText(e, 'Failed to fetch threads'));
        return;
      } finally {
        if (current()) setLoading(false);
      }

      const fetchingIds = inFlight.current;
      const batch = items.filter((item) => !hasBody(item) && !fetchingIds.has(item.content_id)).map((item) => item.content_id);
      if (batch.length === 0) return;
      for (const id of batch) fetchingIds.add(id);
      setFetching(true);
      const release = (): void => {
        for (const id of batch) fetchingIds.delete(id);
        if (current()) setFetching(fetchingIds.size > 0);
      };
      await Promise.all(
        batch.map((id) =>
          client
            .call('request_content', { content_id: id })
            .catch((e: unknown) => logger.warn('[Threads] request_content failed', failureText(e, String(e)))),
        ),
      );
      for (let poll = 0; poll < POLLS; poll++) {
        await delay(POLL_INTERVAL_MS);
        if (!current()) return release();
        const pollSeq = sequence.current.next();
        try {
          const result = await list();
          const polled = result?.items ?? [];
          show(pollSeq, polled, pageTotal(result, polled));
          // An id that left the page is no longer this page's to wait for.
          const stillMissing = polled.some((item) => batch.includes(item.content_id) && !hasBody(item));
          if (!stillMissing) return release();
        } catch (e) {
          logger.warn('[Threads] poll failed', failureText(e, String(e)));
        }
      }
      for (const id of batch) unavailable.current.add(id);
      release();
      if (!current()) return;
      const finalSeq = sequence.current.next();
      try {
        const result = await list();
        const final = result?.items ?? [];
        show(finalSeq, final, pageTotal(result, final));
      } catch (e) {
        logger.warn('[Threads] final read failed', failureText(e, String(e)));
        // The page shown last gets the unavailable texts all the same.
        show(finalSeq, lastItems.current);
      }
    },
    [spaceId, offset, limit],
  );

  useEffect(() => {
    generation.current += 1;
    inFlight.current = new Set();
    setFetching(false);
    return () => {
      generation.current += 1;
    };
  }, [read]);

  useEffect(() => {
    void read(false, false);
  }, [read, rpc, ready]);

  const refetch = useCallback(() => void read(true, false), [read]);
  return { threads, loading, error, fetching, total, refetch };
}
