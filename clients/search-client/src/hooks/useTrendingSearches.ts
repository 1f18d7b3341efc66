// The home page's suggested searches: the node's trending ones, else the
// user's own recent searches.
import { errorMessage, failedLast, nodeKeys, useNodeQuery, useRpc, type NodeCaller, type NodeQueryOptions } from 'korvalent-frontend';

export interface TrendingValue {
  trending: string[];
  loading: boolean;
  error: string | null;
}

export const TRENDING_LIMIT = 10;
export const HISTORY_FALLBACK = 8;

/** The node's trending searches, read anew by every view that shows them. */
export const trendingQuery = (rpc: NodeCaller | null, limit: number): NodeQueryOptions<string[]> => ({
  queryKey: [...nodeKeys.all, 'trending_searches', limit],
  queryFn: async () => {
    const list = await rpc!.call('trending_searches', { limit });
    return Array.isArray(list) ? list.filter((s): s is string => typeof s === 'string') : [];
  },
  enabled: rpc !== null,
  staleTime: 0,
});

export function useTrendingSearches(history: readonly string[]): TrendingValue {
  const { rpc, connected } = useRpc();
  const ready = Boolean(rpc && connected);
  const query = useNodeQuery(trendingQuery(ready ? rpc : null, TRENDING_LIMIT));
  // A read out shows the user's own searches until it answers, as a failed one does.
  const settled = ready && !query.isFetching;
  const failed = query.isError && failedLast(query);
  const list = settled && !failed ? (query.data ?? null) : null;
  // Without a connection, or when the node cannot say, the user's own searches stand in.
  const trending = list ?? history.slice(0, HISTORY_FALLBACK);
  return {
    trending,
    loading: ready && query.isFetching,
    error: settled && failed ? errorMessage(query.error, 'Failed to get trending searches') : null,
  };
}
