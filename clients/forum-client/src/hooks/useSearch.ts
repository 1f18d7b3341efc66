// The node's search for one query, run again whenever the query changes;
// an answer to an earlier query never replaces a later one.
import { nodeKeys, useNodeQuery, useRpc, type NodeCaller, type NodeQueryOptions } from 'korvalent-frontend';
import { useCallback, useState } from 'react';

import { parseError } from '../lib/errors';
import { readSearchAnswer, SEARCH_LIMIT, type SearchAnswer, type SearchHit } from '../lib/search';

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

const NO_HITS: SearchHit[] = [];

/** The node's search for one query; every round of it (a Retry) is read anew, and left as soon as no view shows it. */
const searchHitsQuery = (rpc: NodeCaller | null, query: string, round: number): NodeQueryOptions<SearchAnswer> => ({
  queryKey: [...nodeKeys.all, 'search_hits', query, round],
  queryFn: async () => readSearchAnswer(await rpc!.call('search', { query, limit: SEARCH_LIMIT })),
  enabled: rpc !== null && query !== '',
  staleTime: 0,
  gcTime: 0,
});

export function useSearch(query: string): SearchState {
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const trimmed = query.trim();
  const [round, setRound] = useState(0);
  // The key holds the query and the round: an answer to an earlier one never shows.
  const read = useNodeQuery(searchHitsQuery(ready ? rpc : null, trimmed, round));

  const refetch = useCallback(() => setRound((n) => n + 1), []);
  const asked = ready && trimmed !== '';
  const failure = asked && read.isError ? parseError(read.error) : null;
  const error = failure ? { message: failure.message || 'Search failed', action: failure.action ?? null } : null;
  return {
    results: asked && read.data ? read.data.results : NO_HITS,
    total: asked && read.data ? read.data.total : 0,
    loading: asked && read.isPending,
    error: error?.message ?? null,
    errorAction: error?.action ?? null,
    ready,
    refetch,
  };
}
