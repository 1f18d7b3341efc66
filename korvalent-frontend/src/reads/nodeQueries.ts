// One cache of node reads for every client, on @tanstack/react-query. The
// reading hooks fix their own counts (retries, polls, re-reads), and clients
// run in a frame whose focus says nothing about the node, so the library's
// retries and refetches on focus or reconnect are off. A client mounts no
// provider of its own: the hooks find the page's one cache, and a test wraps
// its hooks in a QueryClientProvider with a fresh one.
import { infiniteQueryOptions, QueryClient, QueryClientContext, skipToken, type InfiniteData, type QueryKey } from '@tanstack/react-query';
import { useContext } from 'react';

import type { OfferType } from '../ids/identifiers';
import type { ContentResult } from '../types/node';
import { listSponsorshipOffers } from '../sponsorship/market';
import type { NodeCaller } from '../rpc/nodeMethods';
import { nodeKeys } from './nodeKeys';
import * as nodeQueries from './queryFactories';
import { SPONSORSHIP_OFFERS_PAGE } from './readers';

export function createNodeQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { retry: false, refetchOnWindowFocus: false, refetchOnReconnect: false },
    },
  });
}

let pageClient: QueryClient | null = null;

/** The page's cache of node reads. */
export function getNodeQueryClient(): QueryClient {
  return (pageClient ??= createNodeQueryClient());
}

/** The cache the hooks of this tree read through: a provider's, else the page's. */
export function useNodeQueryClient(): QueryClient {
  return useContext(QueryClientContext) ?? getNodeQueryClient();
}

/**
 * The reads by record kind (`nodeQueries.content(rpc, id)`, ...): each gives
 * the key and the read together, so that hooks, prefetches and invalidations
 * name one record the same way.
 */
export { nodeKeys, nodeQueries };
export { freshDisplayName, readContent, readDisplayName, SPONSORSHIP_OFFERS_PAGE, type SponsorshipCheck } from './readers';

/**
 * The market's public offers of one type, page by page from offset 0; the
 * next offset counts what the node returned. No client: nothing read.
 */
export function sponsorshipOffersQuery(rpc: NodeCaller | null, offerType: OfferType | null) {
  return infiniteQueryOptions({
    queryKey: nodeKeys.sponsorshipOffers(offerType),
    queryFn: rpc ? ({ pageParam }: { pageParam: number }) => listSponsorshipOffers(rpc, pageParam, SPONSORSHIP_OFFERS_PAGE, offerType) : skipToken,
    initialPageParam: 0,
    getNextPageParam: (last, _pages, offset) => (last.has_more === true ? offset + (Array.isArray(last.offers) ? last.offers.length : 0) : undefined),
    staleTime: 0,
  });
}

export interface SpaceNameLookup {
  client?: QueryClient;
  /** The id the lookup is known by (a normalised form), the space id by default. */
  lookupId?: string;
  /** Whether a lookup that failed is asked again (else once is all). */
  againAfterFailure?: boolean;
  onError?(error: unknown): void;
}

/**
 * Asks the node to look up a space's name, once for the life of the cache
 * (the page's, by default) however many lists see the space unnamed: true
 * when this call asked.
 */
export function askSpaceName(rpc: NodeCaller, spaceId: string, { client = getNodeQueryClient(), lookupId = spaceId, againAfterFailure = false, onError }: SpaceNameLookup = {}): boolean {
  const queryKey = nodeKeys.spaceNameLookup(lookupId);
  const asked = client.getQueryState(queryKey);
  if (asked && !(againAfterFailure && asked.status === 'error' && asked.fetchStatus === 'idle')) return false;
  client
    .fetchQuery({ queryKey, queryFn: async () => (await rpc.call('resolve_space_name', { space_id: spaceId })) ?? null, staleTime: Infinity, gcTime: Infinity })
    .catch((error: unknown) => onError?.(error));
  return true;
}

/** A paged read: the page at an offset, and the offset of the page after it (undefined: none). */
export interface PagedRead<P> {
  readPage(offset: number): Promise<P>;
  nextOffset(page: P, offset: number): number | undefined;
}

/** The pages of one search run, from offset 0; a run's pages are read once. No reader: nothing read. */
export function searchPagesQuery<P>(run: number, request: unknown, read: PagedRead<P> | null) {
  return infiniteQueryOptions<P, Error, InfiniteData<P, number>, QueryKey, number>({
    queryKey: nodeKeys.searchPages(run, request),
    queryFn: read ? ({ pageParam }) => read.readPage(pageParam) : skipToken,
    initialPageParam: 0,
    getNextPageParam: (last, _pages, offset) => read?.nextOffset(last, offset),
    staleTime: Infinity,
    // A run that failed stays failed: a view that mounts on it reads nothing.
    retryOnMount: false,
  });
}

/** A content record through the cache: a read of it already out is joined. */
export function fetchContent(rpc: NodeCaller, contentId: string, client: QueryClient = getNodeQueryClient()): Promise<ContentResult> {
  return client.fetchQuery(nodeQueries.content(rpc, contentId));
}

export function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export interface BoundedPoll<T> {
  /** At most this many reads. */
  polls: number;
  /** Between the end of one read and the start of the next (also before the first). */
  intervalMs: number;
  read(): Promise<T>;
  /** True when the answer ends the poll. */
  done(answer: T): boolean;
  /** Checked before every read: true ends the poll at once. */
  stopped?(): boolean;
  /** A failed read counts as one of the polls; the next one follows. */
  onError?(error: unknown): void;
}

export type PollOutcome = 'done' | 'stopped' | 'exhausted';

/** Reads until an answer is done, the poll is stopped, or its reads are spent. */
export async function pollBounded<T>(poll: BoundedPoll<T>): Promise<PollOutcome> {
  for (let n = 0; n < poll.polls; n++) {
    await delay(poll.intervalMs);
    if (poll.stopped?.()) return 'stopped';
    try {
      if (poll.done(await poll.read())) return 'done';
    } catch (error) {
      poll.onError?.(error);
    }
  }
  return 'exhausted';
}

/**
 * A bounded poll of one cached read: each poll reads the key again through
 * its own query, so an answer that a newer read overtook never reaches the
 * cache, and `done` judges what the cache then holds.
 */
export function pollQuery<T>(
  client: QueryClient,
  queryKey: QueryKey,
  poll: Omit<BoundedPoll<T | undefined>, 'read'>,
): Promise<PollOutcome> {
  return pollBounded<T | undefined>({
    ...poll,
    read: async () => {
      await client.refetchQueries({ queryKey, exact: true }, { throwOnError: true });
      return client.getQueryData<T>(queryKey);
    },
  });
}
