// The node's search for one query, run again whenever the query changes;
// an answer to an earlier query never replaces a later one.
import { useRpc } from 'korvalent-frontend';
import { useCallback, useEffect, useState } from 'react';

import { parseError } from '../lib/errors';
import { readSearchAnswer, SEARCH_LIMIT, type SearchHit } from '../lib/search';

export interface SearchState {
  results: SearchHit[];
  total: number;
  loading: boolean;
  error: string | null;
  /** The suggested next step for `error`, when there is one. */
  errorAction: string | null;
  /** Whether the node can be asked: an empty page otherwise means "not yet", not "nothing found". */
  ready: boolean;
  refetch(): void;
}

interface Answered {
  /** The query and round the answer belongs to. */
  key: string;
  results: SearchHit[];
  total: number;
  error: { message: string; action: string | null } | null;
}

const NOTHING: Answered = { key: '', results: [], total: 0, error: null };

export function useSearch(query: string): SearchState {
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const trimmed = query.trim();
  const [round, setRound] = useState(0);
  const key = `${round}:${trimmed}`;
  const [answered, setAnswered] = useState<Answered>(NOTHING);

  useEffect(() => {
    if (!rpc || !ready || !trimmed) return;
    let live = true;
    rpc
      .call('search', { query: trimmed, limit: SEARCH_LIMIT })
      .then((answer) => {
        if (live) setAnswered({ key, ...readSearchAnswer(answer), error: null });
      })
      .catch((e: unknown) => {
        if (!live) return;
        const parsed = parseError(e);
        setAnswered({ key, results: [], total: 0, error: { message: parsed.message || 'Search failed', action: parsed.action ?? null } });
      });
    return () => {
      live = false;
    };
  }, [rpc, ready, trimmed, key]);

  const refetch = useCallback(() => setRound((n) => n + 1), []);
  // Until the answer for this very query is in, nothing of an earlier one shows.
  const current = ready && trimmed && answered.key === key ? answered : NOTHING;
  return {
    results: current.results,
    total: current.total,
    loading: Boolean(ready && trimmed) && answered.key !== key,
    error: current.error?.message ?? null,
    errorAction: current.error?.action ?? null,
    ready,
    refetch,
  };
}
