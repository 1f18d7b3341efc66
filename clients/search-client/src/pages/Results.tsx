// The results page: the search box with the address's query, and the list.
import { useRpc } from 'korvalent-frontend';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { Link, useLocation, useNavigate, useSearchParams } from 'react-router-dom';

import { SearchBar } from '../components/SearchBar.tsx';
import { SearchResults } from '../components/SearchResults.tsx';
import { useSearch, type SearchView } from '../hooks/useSearch.ts';
import { useSearchHistory } from '../hooks/useSearchHistory.ts';
import { getHighlightTerms } from '../lib/query.ts';
import { DATE_RANGES, SORTS, TABS } from '../components/SearchResults.tsx';
import { searchPath } from './Home.tsx';

const oneOf = <T extends string>(value: unknown, options: readonly (readonly [T, string])[]): T | undefined =>
  options.find(([v]) => v === value)?.[0];

/** The tab, sort and time filter kept with this page's history entry. */
export function viewOf(state: unknown): Partial<SearchView> {
  const view = typeof state === 'object' && state !== null ? (state as { searchView?: Record<string, unknown> }).searchView : undefined;
  if (!view) return {};
  const out: Partial<SearchView> = {};
  const tab = oneOf(view.activeTab, TABS);
  const sort = oneOf(view.sortBy, SORTS);
  const range = oneOf(view.dateRange, DATE_RANGES);
  if (tab) out.activeTab = tab;
  if (sort) out.sortBy = sort;
  if (range) out.dateRange = range;
  return out;
}

export function Results(): ReactNode {
  const [params] = useSearchParams();
  const q = params.get('q') ?? '';
  const navigate = useNavigate();
  const location = useLocation();
  const { connected } = useRpc();
  const { history, addToHistory } = useSearchHistory();
  // Opening a result leaves this page and comes back to it through the
  // history: the choices made here live in its history entry.
  const [initial] = useState(() => viewOf(location.state));
  const search = useSearch({ onSearched: addToHistory, initial });
  const { query, search: run, activeTab, sortBy, dateRange } = search;
  useEffect(() => {
    const kept = viewOf(location.state);
    if (kept.activeTab === activeTab && kept.sortBy === sortBy && kept.dateRange === dateRange) return;
    navigate(location.pathname + location.search, { replace: true, state: { searchView: { activeTab, sortBy, dateRange } } });
  }, [activeTab, sortBy, dateRange, location, navigate]);

  // The address's query runs when it differs from the held one; a search
  // refused for want of a connection leaves nothing held, so it runs again
  // once connected.
  useEffect(() => {
    if (q.trim() && q.trim() !== query) void run(q);
  }, [q, query, run, connected]);

  const marks = useMemo(() => (search.parsedQuery ? getHighlightTerms(search.parsedQuery) : { terms: [], phrases: [] }), [search.parsedQuery]);
  return (
    <div className="search-page">
      <header className="search-page-header">
        <Link to="/" className="search-home-link">
          <span aria-hidden="true">🔍</span> Search
        </Link>
        <SearchBar initialQuery={q} placeholder="Search..." onSearch={(text) => navigate(searchPath(text))} history={history} />
      </header>
      <SearchResults search={search} marks={marks} />
      <footer className="search-footer">
        <a href="/client/">Korvalent Search</a>
      </footer>
    </div>
  );
}
