// One cache of node reads for every client, on @tanstack/react-query. The
// reading hooks fix their own counts (retries, polls, re-reads), and clients
// run in a frame whose focus says nothing about the node, so the library's
// retries and refetches on focus or reconnect are off. A client mounts no
// provider of its own: the hooks find the page's one cache, and a test wraps
// its hooks in a QueryClientProvider with a fresh one.
import { QueryClient, QueryClientContext, type QueryKey } from '@tanstack/react-query';
import { useContext } from 'react';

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

/** Query keys by record kind; invalidating a prefix reaches every page of it. */
export const nodeKeys = {
  all: ['node'] as const,
  spaces: (cacheKey: string) => ['node', 'spaces', cacheKey] as const,
  threadPages: (spaceId?: string) => (spaceId === undefined ? (['node', 'threads'] as const) : (['node', 'threads', spaceId] as const)),
  threads: (spaceId: string, offset: number, limit: number) => ['node', 'threads', spaceId, offset, limit] as const,
  content: (contentId: string) => ['node', 'content', contentId] as const,
  replies: (contentId: string) => ['node', 'replies', contentId] as const,
  reactions: (contentId: string) => ['node', 'reactions', contentId] as const,
  syncStatus: () => ['node', 'sync_status'] as const,
  peers: () => ['node', 'peers'] as const,
  /** Every profile read below: profile views, display names, achievements. */
  profiles: () => ['node', 'profiles'] as const,
  profile: (client: string, id: string) => ['node', 'profiles', 'view', client, id] as const,
  displayName: (id: string) => ['node', 'profiles', 'name', id] as const,
  achievements: (id: string) => ['node', 'profiles', 'achievements', id] as const,
};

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
