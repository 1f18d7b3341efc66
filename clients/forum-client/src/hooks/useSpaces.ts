// The forum's social spaces. First version: one plain read whenever the
// client is ready (caches, name lookups and paging to come).
import { useRpc, type ListSpacesResult } from 'korvalent-frontend';
import { useCallback, useEffect, useState } from 'react';

import { spaceFromSummary, type Space } from '../lib/content';

export interface SpacesState {
  spaces: Space[];
  loading: boolean;
  error: string | null;
  refetch(): void;
}

export function useSpaces(): SpacesState {
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const [spaces, setSpaces] = useState<Space[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [round, setRound] = useState(0);

  useEffect(() => {
    if (!rpc || !ready) {
      setLoading(false);
      return;
    }
    let live = true;
    setLoading(true);
    rpc
      .call<ListSpacesResult>('list_spaces', { limit: 100, offset: 0 })
      .then((result) => {
        if (!live) return;
        setSpaces(
          (result?.spaces ?? [])
            .filter((entry) => entry.class === 'social' && entry.name)
            .map(spaceFromSummary),
        );
        setError(null);
      })
      .catch((e: unknown) => {
        if (live) setError(e instanceof Error && e.message ? e.message : 'Failed to fetch spaces');
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [rpc, ready, round]);

  const refetch = useCallback(() => setRound((n) => n + 1), []);
  return { spaces, loading, error, refetch };
}
