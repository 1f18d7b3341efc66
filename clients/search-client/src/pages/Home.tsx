// The home page: the large search box, examples, suggested and recent searches.
import type { ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { SearchBar } from '../components/SearchBar.tsx';
import { useSearchHistory } from '../hooks/useSearchHistory.ts';
import { useTrendingSearches } from '../hooks/useTrendingSearches.ts';

const RECENT_SHOWN = 8;

export const searchPath = (query: string): string => `/search?q=${encodeURIComponent(query)}`;

export function Home(): ReactNode {
  const navigate = useNavigate();
  const { history, clearHistory } = useSearchHistory();
  const { trending } = useTrendingSearches(history);
  const go = (query: string) => navigate(searchPath(query));
  const examples = ['author:alice', 'type:thread', '"exact phrase"', `after:${new Date().getFullYear() - 1}-01-01`];
  return (
    <div className="search-home">
      <header className="search-home-header">
        <span className="search-logo" aria-hidden="true">
          🔍
        </span>
        <span className="search-home-name">Korvalent Search</span>
      </header>
      <h1 className="search-wordmark">Search</h1>
      <p className="search-tagline">Discover content across the decentralized network</p>
      <SearchBar large autoFocus onSearch={go} history={history} />
      <p className="search-try">
        Try:{' '}
        {examples.map((example) => (
          <code key={example} className="search-example">
            {example}
          </code>
        ))}
      </p>
      {trending.length > 0 ? (
        <section className="search-section" aria-labelledby="suggested-searches">
          <h2 id="suggested-searches">Suggested Searches</h2>
          <div className="search-chips">
            {trending.map((query) => (
              <button key={query} type="button" className="kv-button search-chip" onClick={() => go(query)}>
                {query}
              </button>
            ))}
          </div>
        </section>
      ) : null}
      {history.length > 0 ? (
        <section className="search-section" aria-labelledby="recent-searches">
          <div className="search-section-head">
            <h2 id="recent-searches">Recent Searches</h2>
            <button type="button" className="kv-button" onClick={clearHistory}>
              Clear History
            </button>
          </div>
          <div className="search-chips">
            {history.slice(0, RECENT_SHOWN).map((query) => (
              <button key={query} type="button" className="kv-button search-chip" onClick={() => go(query)}>
                🕒 {query}
              </button>
            ))}
          </div>
        </section>
      ) : null}
      <footer className="search-footer">Powered by Korvalent - Decentralized Content Network</footer>
    </div>
  );
}
