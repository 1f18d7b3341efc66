// The authors of recent content in a handful of spaces: the node lists no
// users, so the Users tab of Discover is gathered from what they wrote.
import { errorMessage, nodeKeys, useNodeQuery, useRpc, type NodeQueryOptions } from 'korvalent-frontend';
import { useCallback, useMemo } from 'react';

import { logger } from '../lib/logger';
import type { FeedCalls } from '../lib/nodeCalls';
import { CONTENT_PER_SPACE, MAX_SPACES, gatherAuthors, type ActiveAuthor } from '../lib/social';
import { useFeedCalls } from './nodeReads';

export interface ActiveAuthorsValue {
  authors: ActiveAuthor[];
  loading: boolean;
  error: string | null;
  refetch(): void;
}

/**
 * The active authors of some spaces, read anew by every view that mounts
 * (and left when none shows them); a space that fails adds no one. The
 * authors of the last spaces show until the new ones are in. No calls: nothing read.
 */
export const activeAuthorsQuery = (calls: FeedCalls | null, spaceIds: readonly string[], excludeId: string | null): NodeQueryOptions<ActiveAuthor[]> => ({
  queryKey: [...nodeKeys.all, 'feed', 'active_authors', spaceIds, excludeId],
  queryFn: async () => {
    const perSpace = await Promise.all(
      spaceIds.map((spaceId) =>
        calls!.listSpaceContent(spaceId, CONTENT_PER_SPACE, 0, 'recent').then(
          (result) => ({ spaceId, items: result?.items ?? [] }),
          (failure: unknown) => {
            logger.warn(`[ActiveAuthors] Failed to fetch space ${spaceId}:`, errorMessage(failure, ''));
            return { spaceId, items: [] };
          },
        ),
      ),
    );
    return gatherAuthors(perSpace, excludeId);
  },
  enabled: calls !== null && spaceIds.length > 0,
  staleTime: 0,
  gcTime: 0,
  placeholderData: (previous) => previous,
});

const NO_AUTHORS: ActiveAuthor[] = [];

export function useActiveAuthors(spaceIds: readonly string[], excludeId?: string | null): ActiveAuthorsValue {
  const { connected } = useRpc();
  const calls = useFeedCalls();
  // The list as a whole: a new array with the same ids gathers nothing again.
  const idsKey = spaceIds.slice(0, MAX_SPACES).join('\n');
  const ids = useMemo(() => (idsKey ? idsKey.split('\n') : []), [idsKey]);
  const ready = Boolean(calls && connected);
  const read = useNodeQuery(activeAuthorsQuery(ready ? calls : null, ids, excludeId ?? null));

  const { refetch: readAgain } = read;
  const refetch = useCallback(() => {
    if (ready && ids.length > 0) void readAgain();
  }, [ready, ids.length, readAgain]);
  // Every read clears the last one's failure.
  const error = read.isError && !read.isFetching ? errorMessage(read.error, 'Failed to load users') : null;
  return { authors: ready && ids.length === 0 ? NO_AUTHORS : (read.data ?? NO_AUTHORS), loading: read.isFetching, error, refetch };
}
