// The home feed's list: the error and empty states, the cards, and the
// sentinel that asks for the next page as it nears the viewport.
import { useKeyboardNavigation } from 'korvalent-frontend';
import { useEffect, useLayoutEffect, useRef, type ReactNode } from 'react';
import { Link } from 'react-router-dom';

import type { FeedItem } from '../lib/feed';
import { FeedCard } from './FeedCard';

/** 'none': nothing in place of an empty list (the page says why itself). */
export type EmptyStateType = 'no-follows' | 'no-posts' | 'error' | 'none';

export interface FeedListProps {
  items: readonly FeedItem[];
  loading: boolean;
  error: string | null;
  hasMore: boolean;
  compact: boolean;
  onLoadMore(): void;
  onSavePost(id: string): void;
  onUnsavePost(id: string): void;
  savedPosts: ReadonlySet<string>;
  emptyStateType: EmptyStateType;
}

const EMPTY: Record<Exclude<EmptyStateType, 'error' | 'none'>, { icon: string; heading: string; text: string; link: string }> = {
  'no-follows': {
    icon: '📭',
    heading: 'Your feed is empty',
    text: 'Start by following some spaces or users to see their posts here.',
    link: 'Explore Spaces',
  },
  'no-posts': {
    icon: '🌱',
    heading: 'Nothing new yet',
    text: "The spaces and users you follow haven't posted recently. Check back later!",
    link: 'Explore More',
  },
};

export function FeedList(props: FeedListProps): ReactNode {
  const { items, loading, error, hasMore, compact, onLoadMore, onSavePost, onUnsavePost, savedPosts, emptyStateType } = props;
  const sentinel = useRef<HTMLDivElement>(null);
  // The cards are the keyboard's rows: j and k move, Enter opens the post.
  const { setItems, selectedIndex } = useKeyboardNavigation();
  const paths = items.map((item) => `/post/${item.id}`).join('\n');
  useLayoutEffect(() => setItems(paths ? paths.split('\n') : []), [paths, setItems]);
  const wanted = useRef({ hasMore, loading, onLoadMore });
  wanted.current = { hasMore, loading, onLoadMore };
  useEffect(() => {
    const target = sentinel.current;
    if (!target || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        const { hasMore: more, loading: busy, onLoadMore: next } = wanted.current;
        if (entries.some((e) => e.isIntersecting) && more && !busy) next();
      },
      { rootMargin: '200px', threshold: 0 },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, [items.length]);

  if ((error && items.length === 0) || (emptyStateType === 'error' && !loading && items.length === 0)) {
    return (
      <div className="feed-empty" role="alert">
        <div className="feed-empty-icon" aria-hidden="true">
          ⚠️
        </div>
        <h2>Failed to load feed</h2>
        <p>Something went wrong while loading your feed. Please try again.</p>
        <button type="button" className="kv-button kv-button-primary" onClick={() => window.location.reload()}>
          Retry
        </button>
      </div>
    );
  }
  if (!loading && items.length === 0 && emptyStateType === 'none') return null;
  if (!loading && items.length === 0 && emptyStateType !== 'none') {
    const empty = EMPTY[emptyStateType === 'error' ? 'no-posts' : emptyStateType];
    return (
      <div className="feed-empty">
        <div className="feed-empty-icon" aria-hidden="true">
          {empty.icon}
        </div>
        <h2>{empty.heading}</h2>
        <p>{empty.text}</p>
        <Link className="kv-button kv-button-primary" to="/discover">
          {empty.link}
        </Link>
      </div>
    );
  }
  return (
    <div className="feed-list" role="feed" aria-busy={loading}>
      {items.map((item, i) => (
        <FeedCard
          key={item.id}
          item={item}
          compact={compact}
          onSave={onSavePost}
          onUnsave={onUnsavePost}
          isSaved={savedPosts.has(item.id)}
          selected={i === selectedIndex}
          position={{ index: i + 1, size: hasMore ? -1 : items.length }}
        />
      ))}
      {loading &&
        [0, 1, 2].map((n) => <div key={n} className="feed-card feed-skeleton" aria-label="Loading more posts" />)}
      <div ref={sentinel} className="feed-sentinel" aria-hidden="true" />
      {items.length > 0 && !hasMore && !loading && <p className="feed-caught-up">You're all caught up!</p>}
      {error && items.length > 0 && (
        <div className="feed-inline-error" role="alert">
          Failed to load more posts.
          <button type="button" className="kv-button" onClick={onLoadMore}>
            Retry
          </button>
        </div>
      )}
    </div>
  );
}
