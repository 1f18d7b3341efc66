// The results page's body: type tabs, count and timing, the time and sort
// selectors, the states, the cards less what the user blocked, and the pager
// that appends further pages.
import { useBlocklist, useNodeModeIdentity, type BlocklistValue, type SearchResult } from 'korvalent-frontend';
import { useId, useRef, useState, type ReactNode } from 'react';

import type { UseSearchValue } from '../hooks/useSearch.ts';
import { RESULTS_PER_PAGE, type DateRange, type SearchSortOption, type SearchTab } from '../lib/search.ts';
import { ResultCard, type Marks } from './ResultCards.tsx';

export const TABS: readonly [SearchTab, string][] = [
  ['all', 'All'],
  ['spaces', 'Spaces'],
  ['threads', 'Threads'],
  ['replies', 'Replies'],
  ['users', 'Users'],
];
export const DATE_RANGES: readonly [DateRange, string][] = [
  ['any', 'Any time'],
  ['day', 'Past 24 hours'],
  ['week', 'Past week'],
  ['month', 'Past month'],
  ['year', 'Past year'],
];
export const SORTS: readonly [SearchSortOption, string][] = [
  ['relevance', 'Relevance'],
  ['recent', 'Most Recent'],
  ['reactions', 'Most Reactions'],
  ['replies', 'Most Replies'],
];

const grouped = (n: number): string => n.toLocaleString();

/** Whether the user's block list hides a result. */
export function isHidden(result: SearchResult, blocklist: Pick<BlocklistValue, 'isBlocked'>): boolean {
  const user = (id: string) => blocklist.isBlocked(id, 'user');
  switch (result.type) {
    case 'thread':
      return blocklist.isBlocked(result.data.contentId, 'post') || user(result.data.authorId);
    case 'reply':
      return blocklist.isBlocked(result.data.contentId, 'reply') || user(result.data.authorId);
    case 'user':
      return user(result.data.identityId);
    case 'space':
      return blocklist.isBlocked(result.data.spaceId, 'space');
    default:
      return true;
  }
}

/** The pager's entries: page numbers, with "..." where pages are left out. */
export function pageNumbers(current: number, last: number): (number | '...')[] {
  if (last <= 7) return Array.from({ length: last }, (_, i) => i + 1);
  const pages: (number | '...')[] = [1];
  if (current > 3) pages.push('...');
  for (let p = Math.max(2, current - 1); p <= Math.min(last - 1, current + 1); p++) pages.push(p);
  if (current < last - 2) pages.push('...');
  pages.push(last);
  return pages;
}

export function Pagination({
  page,
  total,
  perPage = RESULTS_PER_PAGE,
  onLoadMore,
}: {
  page: number;
  total: number;
  perPage?: number;
  /** True when the page was appended; the walk to a chosen page stops otherwise. */
  onLoadMore(): Promise<boolean>;
}): ReactNode {
  const last = Math.ceil(total / perPage);
  const [walking, setWalking] = useState(false);
  const goTo = async (target: number) => {
    if (target <= page || walking) return;
    setWalking(true);
    try {
      // Each page after the previous one arrived, appended in order.
      for (let p = page; p < target; p++) if (!(await onLoadMore())) break;
    } finally {
      setWalking(false);
    }
  };
  return (
    <nav className="search-pagination" aria-label="Pagination">
      <span className="search-showing">{`Showing ${grouped(Math.min(page * perPage, total))} of ${grouped(total)} results`}</span>
      <span className="search-pages">
        {pageNumbers(page, last).map((entry, i) =>
          entry === '...' ? (
            <span key={`gap-${i}`} className="search-gap" aria-hidden="true">
              ...
            </span>
          ) : (
            <button
              key={entry}
              type="button"
              className={`kv-button search-page${entry === page ? ' search-page-current' : ''}`}
              aria-current={entry === page ? 'page' : undefined}
              aria-label={`Page ${entry}`}
              disabled={entry === page || walking}
              onClick={() => void goTo(entry)}
            >
              {entry}
            </button>
          ),
        )}
        {page < last ? (
          <button type="button" className="kv-button kv-button-primary" disabled={walking} onClick={() => void goTo(page + 1)}>
            Next
          </button>
        ) : null}
      </span>
    </nav>
  );
}

function Selector<T extends string>({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: T;
  options: readonly [T, string][];
  onChange(value: T): void;
}): ReactNode {
  const id = useId();
  return (
    <span className="search-selector">
      <label htmlFor={id}>{label}</label>
      <select id={id} className="kv-input" value={value} onChange={(event) => onChange(event.target.value as T)}>
        {options.map(([v, text]) => (
          <option key={v} value={v}>
            {text}
          </option>
        ))}
      </select>
    </span>
  );
}

export function SearchFilters({
  sortBy,
  dateRange,
  onSortChange,
  onDateRangeChange,
}: {
  sortBy: SearchSortOption;
  dateRange: DateRange;
  onSortChange(sort: SearchSortOption): void;
  onDateRangeChange(range: DateRange): void;
}): ReactNode {
  return (
    <div className="search-filters">
      <Selector label="Time:" value={dateRange} options={DATE_RANGES} onChange={onDateRangeChange} />
      <Selector label="Sort:" value={sortBy} options={SORTS} onChange={onSortChange} />
    </div>
  );
}

export function SearchResults({ search, marks }: { search: UseSearchValue; marks: Marks }): ReactNode {
  const { nodeAddress } = useNodeModeIdentity();
  const blocklist = useBlocklist({ nodeAddress });
  const { results, total, loading, error, took, query, activeTab, sortBy, dateRange, hasMore, page } = search;
  const shown = results.filter((r) => !isHidden(r, blocklist));
  // A walk to a chosen page ends when another search takes the list.
  const runNow = useRef(search.run);
  runNow.current = search.run;
  const walkRun = search.run;
  const loadMoreOfThisSearch = () => (walkRun === runNow.current ? search.loadMore() : Promise.resolve(false));
  return (
    <section className="search-results" aria-label="Search results">
      <div className="kv-tabs" role="tablist" aria-label="Result types">
        {TABS.map(([tab, label]) => (
          <button
            key={tab}
            type="button"
            role="tab"
            className="kv-tab"
            aria-selected={activeTab === tab}
            onClick={() => search.setActiveTab(tab)}
          >
            {label}
          </button>
        ))}
      </div>
      <div className="search-toolbar">
        {!loading && !error && shown.length > 0 ? (
          <p className="search-count">
            {`About ${grouped(total)} result${total === 1 ? '' : 's'} `}
            <span className="search-took">{`(${(took / 1000).toFixed(2)} seconds)`}</span>
          </p>
        ) : (
          <span />
        )}
        <SearchFilters sortBy={sortBy} dateRange={dateRange} onSortChange={search.setSortBy} onDateRangeChange={search.setDateRange} />
      </div>
      {error ? (
        <div className="search-error" role="alert">
          <span className="search-error-mark" aria-hidden="true">
            !
          </span>
          <span className="search-error-text">{error}</span>
          {search.canRetry ? (
            <button type="button" className="kv-button" onClick={search.retry}>
              Retry
            </button>
          ) : null}
        </div>
      ) : null}
      {loading && shown.length === 0 ? (
        <div className="kv-loading search-loading" role="status">
          <span className="kv-spinner" />
          Searching...
        </div>
      ) : null}
      {!loading && !error && shown.length === 0 && query ? (
        <div className="search-none">
          <p className="search-none-title">{`No results found for "${query}"`}</p>
          <ul className="search-tips">
            <li>Check your spelling</li>
            <li>Try different keywords</li>
            <li>Try more general terms</li>
            <li>Use fewer filters</li>
          </ul>
        </div>
      ) : null}
      {shown.length > 0 ? (
        <ol className="search-list">
          {shown.map((result) => (
            <li key={`${result.type}:${result.id}`}>
              <ResultCard result={result} marks={marks} />
            </li>
          ))}
        </ol>
      ) : null}
      {hasMore && !loading ? <Pagination page={page} total={total} onLoadMore={loadMoreOfThisSearch} /> : null}
      {loading && shown.length > 0 ? (
        <div className="kv-loading search-loading-more" role="status">
          <span className="kv-spinner" />
          Loading more...
        </div>
      ) : null}
    </section>
  );
}
