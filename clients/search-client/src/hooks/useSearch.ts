// The results page's engine: the typed query, tab, sort and time filter
// turned into node searches, the held results and further pages of 20.
// Every search and re-run is a run of its own on the query cache: its
// pages live under its key, so an answer of an older run never reaches the
// shown list.
import {
  errorWords,
  NODE_NOT_REACHED_TEXT,
  searchPagesQuery,
  useNodePages,
  useNodeQueryClient,
  useRpc,
  type ErrorWording,
  type NodePagesData,
  type NodeCaller,
  type SearchResult,
} from 'korvalent-frontend';
import { useCallback, useMemo, useReducer, useRef, useState } from 'react';

import { findsNothing, parseQuery, type ParsedQuery } from '../lib/query.ts';
import {
  buildSearchParams,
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
  /** Asks again for the first page of a run that failed. */
  retry(): void;
  /** Whether the shown failure is a first page's, which `retry` asks again. */
  canRetry: boolean;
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

// A node that cannot be reached or does not answer in time is said so, not
// shown as the engine's own words for an aborted fetch.
const SEARCH_WORDING: ErrorWording = {
  unreachable: { message: NODE_NOT_REACHED_TEXT },
  timeout: { message: 'The node did not answer in time.' },
};

const errorText = (error: unknown, fallback: string): string =>
  typeof error === 'string' && error ? error : errorWords(error, { ...SEARCH_WORDING, fallback }).message || fallback;

interface Held {
  results: SearchResult[];
  total: number;
  took: number;
  offset: number;
  /** How many pages are held. */
  pages: number;
  /** Whether the node has more past the last page. */
  more: boolean;
}

const EMPTY: Held = { results: [], total: 0, took: 0, offset: 0, pages: 0, more: false };

/** What the pages of a run hold together: each further page's drops come off the total. */
function heldOf(data: NodePagesData<SearchPage>): Held {
  let results: SearchResult[] = [];
  let total = 0;
  data.pages.forEach((page, i) => {
    results = i === 0 ? page.results : [...results, ...page.results];
    total = i === 0 ? page.total : Math.max(results.length, total - page.dropped);
  });
  const last = data.pages.length - 1;
  const offset = data.pageParams[last] ?? 0;
  return { results, total, took: data.pages[0]?.took_ms ?? 0, offset, pages: data.pages.length, more: last >= 0 && data.pages[last]!.next !== null };
}

/** One search or re-run: what it asks for, and whether the user typed it. */
interface Run {
  id: number;
  parsed: ParsedQuery;
  filters: SearchFilters;
  tab: SearchTab;
  sort: SearchSortOption;
  /** The trimmed text when the user typed it (it goes into the history); null for a re-run. */
  text: string | null;
}

type SearchFn = NonNullable<UseSearchOptions['searchFn']>;

const NOTHING: SearchPage = { results: [], total: 0, took_ms: 0, nodeCount: 0, nodeTotal: 0, dropped: 0, next: null };

function runPages(run: Run | null, rpc: NodeCaller | null, searchFn: SearchFn) {
  const ask = run ? { q: run.parsed, f: run.filters, t: run.tab, s: run.sort } : null;
  return searchPagesQuery<SearchPage>(
    run?.id ?? 0,
    ask,
    run && rpc
      ? {
          readPage: (offset) =>
            findsNothing(run.parsed) ? Promise.resolve(NOTHING) : searchFn(rpc, buildSearchParams(run.parsed, run.filters, run.tab, run.sort, offset)),
          nextOffset: (page) => page.next ?? undefined,
        }
      : null,
  );
}

// Run numbers are the page's, not the view's: a results page that mounts
// again never meets the cached pages of an earlier view's run.
let lastRun = 0;

export function useSearch({ onSearched, searchFn = searchPublic, initial }: UseSearchOptions = {}): UseSearchValue {
  const { rpc, connected } = useRpc();
  const client = useNodeQueryClient();
  const [query, setQuery] = useState('');
  const [parsedQuery, setParsedQuery] = useState<ParsedQuery | null>(null);
  const [filters, setFilters] = useState<SearchFilters>(() => (initial?.dateRange && initial.dateRange !== 'any' ? { dateRange: initial.dateRange } : {}));
  const [activeTab, setTab] = useState<SearchTab>(initial?.activeTab ?? 'all');
  const [sortBy, setSort] = useState<SearchSortOption>(initial?.sortBy ?? 'relevance');
  // The shown run; null after a blank search.
  const [current, setCurrent] = useState<Run | null>(null);
  const currentNow = useRef<Run | null>(null);
  // A failure that is not a run's own (no connection), or one a blank search keeps.
  const [notice, setNotice] = useState<string | null>(null);
  const [shownRun, setShownRun] = useState(0);
  // An answer is in: draw it now, not when the cache next tells its views.
  const [, settled] = useReducer((n: number) => n + 1, 0);

  // Every run (search or re-run) takes the next number; `run` is this view's latest.
  const run = useRef(0);
  const latest = useRef({ parsedQuery, filters, activeTab, sortBy });
  latest.current = { parsedQuery, filters, activeTab, sortBy };
  const onSearchedRef = useRef(onSearched);
  onSearchedRef.current = onSearched;
  const ready = Boolean(rpc && connected);

  // The view only observes its run: the search reads the first page and
  // `loadMore` the next ones, so a run that failed is never read again.
  const pages = useNodePages<SearchPage>({ ...runPages(current, rpc, searchFn), enabled: false });
  const data = current ? pages.data : undefined;
  const fromPages = useMemo(() => (data ? heldOf(data) : null), [data]);
  // While a run's first page is out the last list stays; a run whose first
  // page failed shows none: the list of another tab, sort or time filter
  // under this one's choices would be paged by a pager that cannot page it.
  const lastShown = useRef<Held>(EMPTY);
  const firstPageFailed = current !== null && !fromPages && pages.isError && !pages.isFetching;
  let held: Held;
  if (!current || firstPageFailed) held = EMPTY;
  else if (fromPages) held = fromPages;
  else held = lastShown.current;
  lastShown.current = held;
  const loading = current !== null && pages.isFetching;
  const failure =
    current && pages.isError && !pages.isFetching
      ? errorText(pages.error, pages.isFetchNextPageError ? 'Failed to load more results' : 'Search failed')
      : null;
  const error = notice ?? failure;
  const errorNow = useRef(error);
  errorNow.current = error;
  // The further pages of the run last drawn.
  const fetchNext = useRef({ run: current, next: pages.fetchNextPage });
  fetchNext.current = { run: current, next: pages.fetchNextPage };

  const runFirstPage = useCallback(
    async (parsed: ParsedQuery, next: { filters: SearchFilters; tab: SearchTab; sort: SearchSortOption }, text: string | null) => {
      if (!rpc) return;
      const mine = (run.current = ++lastRun);
      const started: Run = { id: mine, parsed, filters: next.filters, tab: next.tab, sort: next.sort, text };
      currentNow.current = started;
      setCurrent(started);
      setNotice(null);
      try {
        await client.fetchInfiniteQuery(runPages(started, rpc, searchFn));
        if (mine !== run.current) return;
        setShownRun(mine);
        if (text !== null) onSearchedRef.current?.(text);
      } catch {
        // The run's query holds its failure.
      } finally {
        if (mine === run.current) settled();
      }
    },
    [rpc, searchFn, client],
  );

  const search = useCallback(
    async (text: string, given?: SearchFilters) => {
      if (!rpc || !connected) {
        setNotice('Not connected to node');
        return;
      }
      const trimmed = text.trim();
      if (!trimmed) {
        run.current = ++lastRun;
        currentNow.current = null;
        setNotice(errorNow.current);
        setCurrent(null);
        setQuery('');
        setParsedQuery(null);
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
    [rpc, connected, runFirstPage],
  );

  const rerun = useCallback(
    (next: { filters: SearchFilters; tab: SearchTab; sort: SearchSortOption }) => {
      const parsed = latest.current.parsedQuery;
      if (!parsed || !ready) return;
      void runFirstPage(parsed, next, null);
    },
    [ready, runFirstPage],
  );

  const retry = useCallback(() => {
    const failed = currentNow.current;
    if (!failed || !ready) return;
    void runFirstPage(failed.parsed, { filters: failed.filters, tab: failed.tab, sort: failed.sort }, failed.text);
  }, [ready, runFirstPage]);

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

  // The pages chosen in the pager load one after another: each reads what
  // the cache holds, before React has drawn the page before it.
  const loadMore = useCallback(async () => {
    const shown = currentNow.current;
    if (!rpc || !connected || !shown || fetchNext.current.run !== shown) return false;
    const { queryKey } = runPages(shown, rpc, searchFn);
    const now = client.getQueryData<NodePagesData<SearchPage>>(queryKey);
    // One request at a time: a first page or a further one.
    if (!now || client.getQueryState(queryKey)?.fetchStatus === 'fetching' || !heldOf(now).more) return false;
    const mine = run.current;
    try {
      const answer = await fetchNext.current.next();
      // A newer search began meanwhile: this page belongs to another list.
      if (mine !== run.current) return false;
      return !answer.isFetchNextPageError && (answer.data?.pages.length ?? 0) > now.pages.length;
    } finally {
      if (mine === run.current) settled();
    }
  }, [rpc, connected, searchFn, client]);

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
    // A page can take more than 20 of the node's results (the wrapper's drops), so pages are counted.
    page: Math.max(1, held.pages),
    search,
    setActiveTab,
    setSortBy,
    setDateRange,
    loadMore,
    retry,
    canRetry: notice === null && firstPageFailed,
    run: shownRun,
  };
}
