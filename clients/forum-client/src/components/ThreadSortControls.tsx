// How the threads of one page are ordered. Each key reorders a copy of the
// page; ties keep the node's order (the sort is stable).
import type { ReactNode } from 'react';

import type { Thread } from 'korvalent-frontend';
import type { ThreadOrdering } from '../providers/PreferencesProvider';
import '../styles/spaceview.css';

export const SORT_OPTIONS: ReadonlyArray<{ key: ThreadOrdering; label: string }> = [
  { key: 'newest', label: 'Newest' },
  { key: 'oldest', label: 'Oldest' },
  { key: 'replies', label: 'Most Replies' },
  { key: 'active', label: 'Most Active' },
];

const ORDERS: Readonly<Record<ThreadOrdering, (a: Thread, b: Thread) => number>> = {
  newest: (a, b) => b.createdAt - a.createdAt,
  oldest: (a, b) => a.createdAt - b.createdAt,
  replies: (a, b) => b.replyCount - a.replyCount,
  active: (a, b) => b.lastEngagement - a.lastEngagement,
};

export function isThreadOrdering(value: unknown): value is ThreadOrdering {
  return typeof value === 'string' && Object.hasOwn(ORDERS, value);
}

/** A sorted copy; an unknown key (an old stored preference) keeps the node's order. */
export function sortThreads(threads: readonly Thread[], key: ThreadOrdering): Thread[] {
  const copy = [...threads];
  if (isThreadOrdering(key)) copy.sort(ORDERS[key]);
  return copy;
}

export interface ThreadSortControlsProps {
  value: ThreadOrdering;
  onChange(value: ThreadOrdering): void;
}

export function ThreadSortControls({ value, onChange }: ThreadSortControlsProps): ReactNode {
  return (
    <div className="forum-sort" role="group" aria-label="Sort threads">
      <span className="forum-sort-label">Sort by:</span>
      {SORT_OPTIONS.map((option) => (
        <button
          key={option.key}
          type="button"
          className={option.key === value ? 'forum-sort-button forum-sort-active' : 'forum-sort-button'}
          aria-pressed={option.key === value}
          // A click leaves the focus where it was, so that Enter then opens
          // the selected thread rather than pressing the button again; the
          // buttons still take the focus from Tab.
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => option.key !== value && onChange(option.key)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}
