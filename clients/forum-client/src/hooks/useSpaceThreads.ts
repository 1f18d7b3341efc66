// One page of a space's top-level threads. First version: a plain read
// (the page cache and the recovery of missing bodies to come).
import { useRpc, type SpaceContentResult } from 'korvalent-frontend';
import { useCallback, useEffect, useState } from 'react';

import { contentToThread, type Thread } from '../lib/content';

export interface SpaceThreadsState {
  threads: Thread[];
  loading: boolean;
  error: string | null;
  fetching: boolean;
  total: number;
  refetch(): void;
}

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
  const [round, setRound] = useState(0);

  useEffect(() => {
    if (!rpc) {
      setLoading(false);
      return;
    }
    if (!ready || !spaceId) return;
    let live = true;
    setLoading(true);
    rpc
      .call<SpaceContentResult>('list_space_posts', { space_id: spaceId, limit, offset, sort: 'recent' })
      .then((result) => {
        if (!live) return;
        const items = result?.items ?? [];
        setThreads(items.map((item) => contentToThread(item)));
        setTotal(result?.total || items.length);
        setError(null);
      })
      .catch((e: unknown) => {
        if (live) setError(e instanceof Error && e.message ? e.message : 'Failed to fetch threads');
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [rpc, ready, spaceId, offset, limit, round]);

  const refetch = useCallback(() => setRound((n) => n + 1), []);
  return { threads, loading, error, fetching: false, total, refetch };
}
