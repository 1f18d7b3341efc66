// The home page's suggested searches: the node's trending ones, else the
// user's own recent searches.
import { errorMessage, useRpc } from 'korvalent-frontend';
import { useEffect, useState } from 'react';

export interface TrendingValue {
  trending: string[];
  loading: boolean;
  error: string | null;
}

export const TRENDING_LIMIT = 10;
export const HISTORY_FALLBACK = 8;

export function useTrendingSearches(history: readonly string[]): TrendingValue {
  const { rpc, connected } = useRpc();
  const [answer, setAnswer] = useState<{ list: string[] | null; loading: boolean; error: string | null }>({ list: null, loading: false, error: null });

  useEffect(() => {
    if (!rpc || !connected) {
      setAnswer({ list: null, loading: false, error: null });
      return;
    }
    let live = true;
    setAnswer({ list: null, loading: true, error: null });
    rpc
      .call('trending_searches', { limit: TRENDING_LIMIT })
      .then((list) => {
        if (live) setAnswer({ list: Array.isArray(list) ? list.filter((s): s is string => typeof s === 'string') : [], loading: false, error: null });
      })
      .catch((error: unknown) => {
        if (live) setAnswer({ list: null, loading: false, error: errorMessage(error, 'Failed to get trending searches') });
      });
    return () => {
      live = false;
    };
  }, [rpc, connected]);

  // Without a connection, or when the node cannot say, the user's own searches stand in.
  const trending = answer.list ?? history.slice(0, HISTORY_FALLBACK);
  return { trending, loading: answer.loading, error: answer.error };
}
