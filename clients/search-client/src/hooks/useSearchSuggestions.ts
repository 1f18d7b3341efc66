// Completions from the node for what is being typed, 200 ms after the last
// keystroke, answers for an older text ignored.
import { errorMessage, failedLast, nodeKeys, useNodeQuery, useRpc, type NodeCaller, type NodeQueryOptions } from 'korvalent-frontend';
import { useEffect, useRef, useState } from 'react';

export interface SuggestionsValue {
  suggestions: string[];
  loading: boolean;
  error: string | null;
}

export const SUGGEST_DELAY_MS = 200;
export const SUGGEST_MIN_LENGTH = 2;
export const SUGGEST_LIMIT = 8;

const NONE: SuggestionsValue = { suggestions: [], loading: false, error: null };

/** The node's completions of a prefix; a text typed again is read again. */
export const suggestionsQuery = (rpc: NodeCaller | null, prefix: string): NodeQueryOptions<string[]> => ({
  queryKey: [...nodeKeys.all, 'search_suggest', prefix, SUGGEST_LIMIT],
  queryFn: async () => {
    const answer = await rpc!.call('search_suggest', { prefix, limit: SUGGEST_LIMIT });
    return Array.isArray(answer) ? answer.filter((s): s is string => typeof s === 'string') : [];
  },
  enabled: rpc !== null,
  staleTime: 0,
  // The last completions stay while the next text's are read.
  placeholderData: (previous) => previous,
});

export function useSearchSuggestions(prefix: string, delay = SUGGEST_DELAY_MS, minLength = SUGGEST_MIN_LENGTH): SuggestionsValue {
  const { rpc, connected } = useRpc();
  const ready = Boolean(rpc && connected);
  const long = prefix.length >= minLength;
  // The text asked for: the typed one once it has stood for `delay`.
  const [asked, setAsked] = useState<string | null>(null);
  useEffect(() => {
    if (!long) {
      setAsked(null);
      return;
    }
    if (!ready) return;
    const timer = setTimeout(() => setAsked(prefix), delay);
    return () => clearTimeout(timer);
  }, [prefix, long, ready, delay]);

  const query = useNodeQuery(suggestionsQuery(ready && asked !== null ? rpc : null, asked ?? ''));
  const shown = useRef<SuggestionsValue>(NONE);
  const show = (next: SuggestionsValue) => {
    const was = shown.current;
    // The same value keeps its identity, as a state would.
    const same = was.loading === next.loading && was.error === next.error && (was.suggestions === next.suggestions || (was.suggestions.length === 0 && next.suggestions.length === 0));
    if (!same) shown.current = next;
  };
  if (!long || asked === null) show(NONE);
  else if (asked === prefix) {
    const failed = query.isError && failedLast(query);
    if (query.isFetching) show({ ...shown.current, loading: true });
    else if (failed) show({ suggestions: [], loading: false, error: errorMessage(query.error, 'Failed to get suggestions') });
    else show({ suggestions: query.data ?? [], loading: false, error: null });
  }
  // An answer for a text typed past is not shown: the last value stays.
  return shown.current;
}
