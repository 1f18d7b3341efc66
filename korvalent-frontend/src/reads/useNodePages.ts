// Paged node reads on the cache: the pages of one key, read from its first
// page, further pages on request.
import { useInfiniteQuery, type InfiniteData, type QueryKey, type UseInfiniteQueryOptions, type UseInfiniteQueryResult } from '@tanstack/react-query';

import { useNodeQueryClient } from './nodeQueries';

/** The pages read so far, with the offset each was read at. */
export type NodePagesData<P> = InfiniteData<P, number>;

export type NodePagesOptions<P> = UseInfiniteQueryOptions<P, Error, InfiniteData<P, number>, QueryKey, number>;

export function useNodePages<P>(options: NodePagesOptions<P>): UseInfiniteQueryResult<InfiniteData<P, number>, Error> {
  return useInfiniteQuery(options, useNodeQueryClient());
}
