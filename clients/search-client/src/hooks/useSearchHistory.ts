// The user's recent searches, kept in this browser per node identity.
import { storageKeyFor, useNodeModeIdentity } from 'korvalent-frontend';
import { useCallback, useEffect, useRef, useState } from 'react';

import { logger } from '../lib/logger.ts';

export const HISTORY_KEY = 'search-history';
export const MAX_HISTORY = 20;

/** The stored list, or null when what is stored cannot be read (the held copy then stays). */
export function readHistory(key: string): string[] | null {
  let raw: string | null;
  try {
    raw = localStorage.getItem(key);
  } catch (error) {
    logger.error('Reading the search history failed', error);
    return null;
  }
  if (raw === null) return [];
  try {
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) ? parsed.filter((e): e is string => typeof e === 'string') : [];
  } catch (error) {
    logger.error('The stored search history is not JSON', error);
    return null;
  }
}

/** The list with `text` first, no entry equal to it ignoring case, at most 20. */
export function withEntry(history: readonly string[], text: string): string[] {
  const entry = text.trim();
  if (!entry) return [...history];
  const lower = entry.toLowerCase();
  return [entry, ...history.filter((e) => e.toLowerCase() !== lower)].slice(0, MAX_HISTORY);
}

export interface SearchHistoryValue {
  history: string[];
  addToHistory(text: string): void;
  clearHistory(): void;
}

/** The key of this identity's history: per node identity inside the shell, one list alone. */
export function useHistoryKey(): string {
  const { nodeAddress } = useNodeModeIdentity();
  return storageKeyFor(HISTORY_KEY, nodeAddress);
}

export function useSearchHistory(): SearchHistoryValue {
  const key = useHistoryKey();
  const [history, setHistory] = useState<string[]>(() => readHistory(key) ?? []);
  useEffect(() => {
    const stored = readHistory(key);
    if (stored) setHistory(stored);
  }, [key]);

  // The list as this view holds it: what storage cannot give back is kept here.
  const held = useRef(history);
  held.current = history;
  const addToHistory = useCallback(
    (text: string) => {
      if (!text.trim()) return;
      // The stored list is the newest (another view may have added to it);
      // when it cannot be read, the held one is.
      const next = withEntry(readHistory(key) ?? held.current, text);
      held.current = next;
      setHistory(next);
      try {
        localStorage.setItem(key, JSON.stringify(next));
      } catch (error) {
        logger.error('Storing the search history failed', error);
      }
    },
    [key],
  );
  const clearHistory = useCallback(() => {
    try {
      localStorage.removeItem(key);
    } catch (error) {
      logger.error('Clearing the search history failed', error);
    }
    setHistory([]);
  }, [key]);
  return { history, addToHistory, clearHistory };
}
