// The results page: the search box with the address's query, and the list.
import { useRpc } from 'korvalent-frontend';
import { useEffect, useMemo, type ReactNode } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router-dom';

import { SearchBar } from '../components/SearchBar.tsx';
import { SearchResults } from '../components/SearchResults.tsx';
import { useSearch } from '../hooks/useSearch.ts';
import { useSearchHistory } from '../hooks/useSearchHistory.ts';
import { getHighlightTerms } from '../lib/query.ts';
import { searchPath } from './Home.tsx';

export function Results(): ReactNode {
  const [params] = useSearchParams();
  const q = params.get('q') ?? '';
  const navigate = useNavigate();
  const { connected } = useRpc();
  const { history, addToHistory } = useSearchHistory();
  const search = useSearch({ onSearched: addToHistory });
  const { query, search: run } = search;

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
