// One node read on the tree's cache, for clients that name their own
// record kinds (methods only they call); the runtime's kinds are in
// `nodeQueries`.
import { useQuery, type QueryKey, type UseQueryOptions, type UseQueryResult } from '@tanstack/react-query';

import { useNodeQueryClient } from './nodeQueries';

export type NodeQueryOptions<T> = UseQueryOptions<T, Error, T, QueryKey>;

export function useNodeQuery<T>(options: NodeQueryOptions<T>): UseQueryResult<T, Error> {
  return useQuery(options, useNodeQueryClient());
}
