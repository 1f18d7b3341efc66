// Page buttons under a list: every page when there are few, else the first,
// the last and the neighbours of the current one with gaps between.
import type { ReactNode } from 'react';

import '../styles/spaceview.css';

export type PageEntry = number | 'gap';

const ALL_PAGES_UP_TO = 7;

/** The numbers a pager shows for `page` of `totalPages`, with 'gap' for each "...". */
export function pageNumbers(page: number, totalPages: number): PageEntry[] {
  if (totalPages <= ALL_PAGES_UP_TO) return Array.from({ length: Math.max(totalPages, 0) }, (_, i) => i + 1);
  const entries: PageEntry[] = [1];
  if (page > 3) entries.push('gap');
  for (let n = Math.max(2, page - 1); n <= Math.min(totalPages - 1, page + 1); n++) entries.push(n);
  if (page < totalPages - 2) entries.push('gap');
  entries.push(totalPages);
  return entries;
}

/** Pages needed for `total` items at `perPage` each; a remainder adds a page. */
export function pageCount(total: number, perPage: number): number {
  return perPage > 0 ? Math.ceil(Math.max(total, 0) / perPage) : 0;
}

export interface PaginationProps {
  page: number;
  totalPages: number;
  onChange(page: number): void;
}

export function Pagination({ page, totalPages, onChange }: PaginationProps): ReactNode {
  const entries = pageNumbers(page, totalPages);
  return (
    <nav className="forum-pagination" aria-label="Pages">
      <button
        type="button"
        className="kv-button"
        aria-label="Previous page"
        disabled={page <= 1}
        onClick={() => onChange(page - 1)}
      >
        ‹ Previous
      </button>
      <ol>
        {entries.map((entry, i) =>
          entry === 'gap' ? (
            <li key={`gap-${i}`} className="forum-page-gap" aria-hidden="true">
              ...
            </li>
          ) : (
            <li key={entry}>
              <button
                type="button"
                className={entry === page ? 'forum-page forum-page-current' : 'forum-page'}
                aria-label={`Page ${entry}`}
                aria-current={entry === page ? 'page' : undefined}
                onClick={() => entry !== page && onChange(entry)}
              >
                {entry}
              </button>
            </li>
          ),
        )}
      </ol>
      <button
        type="button"
        className="kv-button"
        aria-label="Next page"
        disabled={page >= totalPages}
        onClick={() => onChange(page + 1)}
      >
        Next ›
      </button>
    </nav>
  );
}
