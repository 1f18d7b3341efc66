// Completions from the node for what is being typed, 200 ms after the last
// keystroke, answers for an older text ignored.
import { errorMessage, useRpc } from 'korvalent-frontend';
import { useEffect, useRef, useState } from 'react';

export interface SuggestionsValue {
  suggestions: string[];
  loading: boolean;
  error: string | null;
}

export const SUGGEST_DELAY_MS = 200;
export const SUGGEST_MIN_LENGTH = 2;
export const SUGGEST_LIMIT = 8;

export function useSearchSuggestions(prefix: string, delay = SUGGEST_DELAY_MS, minLength = SUGGEST_MIN_LENGTH): SuggestionsValue {
  const { rpc, connected } = useRpc();
  const [value, setValue] = useState<SuggestionsValue>({ suggestions: [], loading: false, error: null });
  const newest = useRef(prefix);
  newest.current = prefix;

  useEffect(() => {
    if (prefix.length < minLength) {
      setValue({ suggestions: [], loading: false, error: null });
      return;
    }
    if (!rpc || !connected) return;
    const timer = setTimeout(() => {
      setValue((v) => ({ ...v, loading: true }));
      rpc
        .call('search_suggest', { prefix, limit: SUGGEST_LIMIT })
        .then((answer) => {
          if (newest.current !== prefix) return;
          const list = Array.isArray(answer) ? answer.filter((s): s is string => typeof s === 'string') : [];
          setValue({ suggestions: list, loading: false, error: null });
        })
        .catch((error: unknown) => {
          if (newest.current !== prefix) return;
          const text = errorMessage(error, 'Failed to get suggestions');
          setValue({ suggestions: [], loading: false, error: text });
        });
    }, delay);
    return () => clearTimeout(timer);
  }, [prefix, rpc, connected, delay, minLength]);

  return value;
}
