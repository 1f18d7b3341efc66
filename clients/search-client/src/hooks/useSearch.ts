// The results page's engine: the typed query, tab, sort and time filter
// turned into node searches, the held results and further pages of 20.
import { errorMessage, useRpc, type NodeCaller, type SearchResult } from 'korvalent-frontend';
import { useCallback, useRef, useState } from 'react';

import { parseQuery, type ParsedQuery } from '../lib/query.ts';
import {
  buildSearchParams,
  RESULTS_PER_PAGE,
  searchPublic,
  type DateRange,
  type SearchFilters,
  type SearchPage,
  type SearchSortOption,
  type SearchTab,
} from '../lib/search.ts';

export interface SearchState {
  results: SearchResult[];
  total: number;
  loading: boolean;
  error: string | null;
  took: number;
  query: string;
  parsedQuery: ParsedQuery | null;
  filters: SearchFilters;
  activeTab: SearchTab;
  sortBy: SearchSortOption;
  offset: number;
  dateRange: DateRange;
  hasMore: boolean;
  page: number;
}

export interface UseSearchValue extends SearchState {
  search(text: string, filters?: SearchFilters): Promise<void>;
  setActiveTab(tab: SearchTab): void;
  setSortBy(sort: SearchSortOption): void;
  setDateRange(range: DateRange): void;
  /** True when a page was appended. */
  loadMore(): Promise<boolean>;
  /** Which search the held results belong to; it changes with every new search or re-run. */
  run: number;
}

/** The choices a results page comes back to (after a result opened elsewhere). */
export interface SearchView {
  activeTab: SearchTab;
  sortBy: SearchSortOption;
  dateRange: DateRange;
}

export interface UseSearchOptions {
  /** The tab, sort and time filter to start with. */
  initial?: Partial<SearchView>;
  /** Called with the trimmed text after each successful search typed by the user. */
  onSearched?: (text: string) => void;
  /** The wrapper; the node's public search by default. */
  searchFn?: (rpc: NodeCaller, params: ReturnType<typeof buildSearchParams>) => Promise<SearchPage>;
}

const errorText = (error: unknown, fallback: string): string =>
  typeof error === 'string' && error ? error : errorMessage(error, fallback);

interface Held {
  results: SearchResult[];
  total: number;
  took: number;
  offset: number;
  /** Whether the node can have more past `offset`: its own count, and not a short page. */
  more: boolean;
}

const EMPTY: Held = { results: [], total: 0, took: 0, offset: 0, more: false };

function nodeHasMore(page: SearchPage, offset: number): boolean {
  return page.nodeCount >= RESULTS_PER_PAGE && offset + RESULTS_PER_PAGE < page.nodeTotal;
}

export function useSearch({ onSearched, searchFn = searchPublic, initial }: UseSearchOptions = {}): UseSearchValue {
  const { rpc, connected } = useRpc();
  const [held, setHeldState] = useState<Held>(EMPTY);
  // The pages chosen in the pager load one after another: each needs the
  // offset the previous one left, before React has drawn it.
  const heldNow = useRef<Held>(EMPTY);
  const setHeld = useCallback((next: Held) => {
    heldNow.current = next;
    setHeldState(next);
  }, []);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [query, setQuery] = useState('');
  const [parsedQuery, setParsedQuery] = useState<ParsedQuery | null>(null);
  const [filters, setFilters] = useState<SearchFilters>(() => (initial?.dateRange && initial.dateRange !== 'any' ? { dateRange: initial.dateRange } : {}));
  const [activeTab, setTab] = useState<SearchTab>(initial?.activeTab ?? 'all');
  const [sortBy, setSort] = useState<SearchSortOption>(initial?.sortBy ?? 'relevance');

  // Every run (search or re-run) takes the next number; only the newest
  // run's answers, its further pages included, are applied.
  const run = useRef(0);
  // One request at a time: a first page or a further one.
  const busy = useRef(false);
  const latest = useRef({ parsedQuery, filters, activeTab, sortBy });
  latest.current = { parsedQuery, filters, activeTab, sortBy };
  const onSearchedRef = useRef(onSearched);
  onSearchedRef.current = onSearched;
  const ready = Boolean(rpc && connected);
  const [shownRun, setShownRun] = useState(0);

  const runFirstPage = useCallback(
    async (parsed: ParsedQuery, next: { filters: SearchFilters; tab: SearchTab; sort: SearchSortOption }, text: string | null) => {
      if (!rpc) return;
      const mine = ++run.current;
      busy.current = true;
      setLoading(true);
      setError(null);
      try {
        const page = await searchFn(rpc, buildSearchParams(parsed, next.filters, next.tab, next.sort, 0));
        if (mine !== run.current) return;
        setShownRun(mine);
        setHeld({ results: page.results, total: page.total, took: page.took_ms, offset: 0, more: nodeHasMore(page, 0) });
        if (text !== null) onSearchedRef.current?.(text);
      } catch (e) {
        if (mine !== run.current) return;
        // A re-run keeps what is shown; a new search shows no results.
        if (text !== null) setHeld(EMPTY);
        setError(errorText(e, 'Search failed'));
      } finally {
        if (mine === run.current) {
          busy.current = false;
          setLoading(false);
        }
      }
    },
    [rpc, searchFn, setHeld],
  );

  const search = useCallback(
    async (text: string, given?: SearchFilters) => {
      if (!rpc || !connected) {
        setError('Not connected to node');
        return;
      }
      const trimmed = text.trim();
      if (!trimmed) {
        ++run.current;
        busy.current = false;
        setHeld(EMPTY);
        setQuery('');
        setParsedQuery(null);
        setLoading(false);
        return;
      }
      setQuery(trimmed);
      const nextFilters = given ?? latest.current.filters;
      if (given) setFilters(given);
      const parsed = parseQuery(trimmed);
      setParsedQuery(parsed);
      latest.current = { ...latest.current, parsedQuery: parsed, filters: nextFilters };
      await runFirstPage(parsed, { filters: nextFilters, tab: latest.current.activeTab, sort: latest.current.sortBy }, trimmed);
    },
    [rpc, connected, runFirstPage, setHeld],
  );

  const rerun = useCallback(
    (next: { filters: SearchFilters; tab: SearchTab; sort: SearchSortOption }) => {
      const parsed = latest.current.parsedQuery;
      if (!parsed || !ready) return;
      void runFirstPage(parsed, next, null);
    },
    [ready, runFirstPage],
  );

  const setActiveTab = useCallback(
    (tab: SearchTab) => {
      setTab(tab);
      latest.current = { ...latest.current, activeTab: tab };
      rerun({ filters: latest.current.filters, tab, sort: latest.current.sortBy });
    },
    [rerun],
  );
  const setSortBy = useCallback(
    (sort: SearchSortOption) => {
      setSort(sort);
      latest.current = { ...latest.current, sortBy: sort };
      rerun({ filters: latest.current.filters, tab: latest.current.activeTab, sort });
    },
    [rerun],
  );
  const setDateRange = useCallback(
    (range: DateRange) => {
      const nextFilters = { ...latest.current.filters, dateRange: range };
      setFilters(nextFilters);
      latest.current = { ...latest.current, filters: nextFilters };
      rerun({ filters: nextFilters, tab: latest.current.activeTab, sort: latest.current.sortBy });
    },
    [rerun],
  );

  const loadMore = useCallback(async () => {
    const now = heldNow.current;
    const { parsedQuery: parsed, filters: f, activeTab: tab, sortBy: sort } = latest.current;
    if (!rpc || !connected || !parsed || busy.current || !now.more) return false;
    const offset = now.offset + RESULTS_PER_PAGE;
    const mine = run.current;
    busy.current = true;
    setLoading(true);
    setError(null);
    try {
      const page = await searchFn(rpc, buildSearchParams(parsed, f, tab, sort, offset));
      // A newer search began meanwhile: this page belongs to another list.
      if (mine !== run.current) return false;
      const h = heldNow.current;
      setHeld({
        results: [...h.results, ...page.results],
        total: Math.max(h.results.length + page.results.length, h.total - page.dropped),
        took: h.took,
        offset,
        more: nodeHasMore(page, offset),
      });
      return true;
    } catch (e) {
      if (mine === run.current) setError(errorText(e, 'Failed to load more results'));
      return false;
    } finally {
      if (mine === run.current) {
        busy.current = false;
        setLoading(false);
      }
    }
  }, [rpc, connected, searchFn, setHeld]);

  return {
    results: held.results,
    total: held.total,
    loading,
    error,
    took: held.took,
    query,
    parsedQuery,
    filters,
    activeTab,
    sortBy,
    offset: held.offset,
    dateRange: filters.dateRange ?? 'any',
    hasMore: held.more && held.results.length < held.total,
    page: Math.floor(held.offset / RESULTS_PER_PAGE) + 1,
    search,
    setActiveTab,
    setSortBy,
    setDateRange,
    loadMore,
    run: shownRun,
  };
}
