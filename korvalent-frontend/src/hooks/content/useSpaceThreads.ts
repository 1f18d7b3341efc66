// One page of a space's top-level threads. A page read in the last 2 minutes
// shows from the cache at once and is refreshed in the background; threads
// the node knows without their body are asked for from the network and the
// page is polled until the bodies arrive or the deadline passes.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import type { ContentReadOptions } from '../../content/options';
import { contentToThread, failureText, type Thread } from '../../content/records';
import type { Logger } from '../../shared/logger';
import { nodeKeys, pollQuery } from '../../reads/nodeQueries';
import type { KorvalentRpc } from '../../rpc/rpc';
import type { ContentResult } from '../../types/node';
import { useNodeRead, useReadClient, useUnavailableMarks } from './nodeRead';

export interface SpaceThreadsState {
  threads: Thread[];
  loading: boolean;
  error: string | null;
  fetching: boolean;
  total: number;
  refetch(): void;
}

/** A page as the node listed it. */
export interface ThreadPage {
  items: ContentResult[];
  total: number;
}

const PAGE_TTL_MS = 2 * 60_000;
const POLLS = 15;
const POLL_INTERVAL_MS = 2_000;

const hasBody = (item: ContentResult): boolean => item.body !== null && item.body !== undefined;

export function useSpaceThreadsWith(
  options: Readonly<ContentReadOptions>,
  logger: Logger,
  spaceId: string | null | undefined,
  { offset = 0, limit = 50 }: { offset?: number; limit?: number } = {},
): SpaceThreadsState {
  const { rpc, ready, client } = useReadClient(options);
  const [fetching, setFetching] = useState(false);
  const unavailable = useUnavailableMarks();
  const { mark } = unavailable;
  // The bodies this instance is fetching: never asked for twice at once.
  const inFlight = useRef(new Set<string>());
  // Bumped when the page changes or the hook goes: older recoveries then stop.
  const generation = useRef(0);
  // While polls run, a failed read keeps the page shown and counts as a poll.
  const polling = useRef(0);

  const queryKey = useMemo(() => nodeKeys.threads(spaceId ?? '', offset, limit), [spaceId, offset, limit]);

  useEffect(() => {
    generation.current += 1;
    inFlight.current = new Set();
    setFetching(false);
    return () => {
      generation.current += 1;
    };
  }, [queryKey]);

  const recover = useCallback(
    async (client_: KorvalentRpc, page: ThreadPage): Promise<void> => {
      const gen = generation.current;
      const current = () => gen === generation.current;
      const fetchingIds = inFlight.current;
      const batch = page.items.filter((item) => !hasBody(item) && !fetchingIds.has(item.content_id)).map((item) => item.content_id);
      if (batch.length === 0) return;
      for (const id of batch) fetchingIds.add(id);
      setFetching(true);
      await Promise.all(
        batch.map((id) =>
          client_
            .call('request_content', { content_id: id })
            .catch((e: unknown) => logger.warn('[useSpaceThreads] Failed to request', id, failureText(e, String(e)))),
        ),
      );
      polling.current += 1;
      const outcome = await pollQuery<ThreadPage>(client, queryKey, {
        polls: POLLS,
        intervalMs: POLL_INTERVAL_MS,
        stopped: () => !current(),
        // An id that left the page is no longer this page's to wait for.
        done: (shown) => !(shown?.items ?? []).some((item) => batch.includes(item.content_id) && !hasBody(item)),
        onError: (e) => logger.warn('[Threads] poll failed', failureText(e, String(e))),
      });
      try {
        if (outcome === 'exhausted' && options.markUnavailable && current()) {
          mark(batch);
          // Read once more while the batch still counts as fetching, so the
          // read does not ask for it again.
          await client.refetchQueries({ queryKey, exact: true });
        }
      } finally {
        polling.current -= 1;
      }
      for (const id of batch) fetchingIds.delete(id);
      if (current()) setFetching(fetchingIds.size > 0);
    },
    [client, queryKey, logger, options.markUnavailable, mark],
  );

  const read = useNodeRead<ThreadPage>({
    queryKey,
    read:
      rpc && spaceId
        ? async () => {
            let result;
            try {
              result = await rpc.call('list_space_posts', { space_id: spaceId, limit, offset, sort: 'recent' });
            } catch (e) {
              const shown = client.getQueryData<ThreadPage>(queryKey);
              if (polling.current === 0 || !shown) throw e;
              logger.warn('[Threads] poll failed', failureText(e, String(e)));
              return shown;
            }
            const items = result?.items ?? [];
            const page = { items, total: result?.total || items.length };
            // The page shows meanwhile; the recovery polls in the background.
            void recover(rpc, page);
            return page;
          }
        : undefined,
    ready,
    freshMs: PAGE_TTL_MS,
    onMount: 'refresh',
  });

  const threads = useMemo(
    () => (read.data?.items ?? []).map((item) => contentToThread(item, unavailable.marked, options.forms)),
    // version: a new unavailable mark, made in place, changes the conversion.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [read.data, unavailable.marked, unavailable.version, options.forms],
  );
  const { refetch: readAgain } = read;
  const refetch = useCallback(() => void readAgain().catch(() => {}), [readAgain]);

  // Without a client there is nothing to wait for; a client that is not yet
  // ready keeps the page loading until it is.
  const loading = !spaceId || !rpc ? false : !ready || read.loading;
  const error = read.error ? failureText(read.error, 'Failed to fetch threads') : null;
  return { threads: spaceId ? threads : [], loading, error, fetching, total: spaceId ? (read.data?.total ?? 0) : 0, refetch };
}
