// The home feed: refresh, search, order and filter over one list of every
// followed space and user; with "author" in the address, that author's posts.
import { sameSpaceId, useToast, useUserProfile } from 'korvalent-frontend';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useSearchParams } from 'react-router-dom';

import { CreatePostFAB } from '../components/CreatePostFAB';
import { FeedList } from '../components/FeedList';
import { FollowButton } from '../components/FollowButton';
import { SearchBar } from '../components/SearchBar';
import type { FeedFilter, FeedSortOrder } from '../lib/feed';
import { useSpaces } from '../hooks/nodeReads';
import { useFeed } from '../hooks/useFeed';
import { useFeedPreferences, useFollowUser } from '../hooks/useFeedPreferences';
import { shortAuthorId } from '../lib/cardText';
import { useNewPostsIndicator } from '../hooks/useNewPostsIndicator';

const FILTERS: [FeedFilter, string][] = [
  ['all', 'All'],
  ['spaces', 'Spaces only'],
  ['users', 'Users only'],
];

/** Follow, mute or unfollow the author whose posts the page shows. */
function AuthorFollow({ author }: { author: string }): ReactNode {
  const follow = useFollowUser(author);
  const { profile } = useUserProfile(author);
  const name = profile?.info?.displayName || shortAuthorId(author);
  const toast = useToast();
  return (
    <FollowButton
      isFollowing={follow.isFollowing}
      isMuted={follow.isMuted}
      loading={follow.loading}
      onToggleFollow={() => {
        follow.toggle();
        if (follow.isFollowing) toast.info(`Unfollowed ${name}`);
        else toast.success(`Following ${name}`);
      }}
      onToggleMute={() => {
        follow.toggleMute();
        toast.info(follow.isMuted ? `Unmuted ${name}` : `Muted ${name}: their posts stay out of your feed`);
      }}
    />
  );
}

export function Feed(): ReactNode {
  const [params, setParams] = useSearchParams();
  const author = params.get('author') ?? undefined;
  const prefs = useFeedPreferences();
  const [sortOrder, setSortOrder] = useState<FeedSortOrder>('recent');
  const [filter, setFilter] = useState<FeedFilter>('all');
  const [query, setQuery] = useState('');
  // The stored default sets the tabs once; later changes of it do not move them.
  const defaulted = useRef(false);
  useEffect(() => {
    if (prefs.loading || defaulted.current) return;
    defaulted.current = true;
    setSortOrder(prefs.preferences.sortOrder);
  }, [prefs.loading, prefs.preferences.sortOrder]);

  const feed = useFeed({ sortOrder, filter, searchQuery: query, authorFilter: author });
  const { newPostsCount, clearNewPosts } = useNewPostsIndicator(feed.hasFollows);
  // A space followed without a name (elsewhere, or by the node) still shows its name.
  // Names once seen stay: a space hidden from the list still feeds and keeps its name on the cards.
  const { spaces } = useSpaces();
  const knownSpaces = useRef(new Map<string, string>());
  const items = useMemo(() => {
    for (const s of spaces) knownSpaces.current.set(s.id, s.name);
    const known = [...knownSpaces.current];
    return feed.items.map((item) => {
      // A post that came by its author is about the author, not the space it sits in.
      if (item.spaceName || item.source !== 'space') return item;
      const name = known.find(([id]) => sameSpaceId(id, item.spaceId))?.[1];
      return name ? { ...item, spaceName: name } : item;
    });
  }, [feed.items, spaces]);

  return (
    <div className="feed-page">
      <div className="feed-page-head">
        <h1>{author ? 'Posts by author' : 'Your Feed'}</h1>
        {author && (
          <button type="button" className="kv-button" onClick={() => setParams({})}>
            ← Back to your feed
          </button>
        )}
        {author && <AuthorFollow author={author} />}
        <button
          type="button"
          className={`feed-icon-button feed-refresh${feed.refreshing ? ' feed-spinning' : ''}`}
          aria-label="Refresh feed"
          disabled={feed.refreshing}
          onClick={feed.refresh}
        >
          ↻
        </button>
      </div>
      <SearchBar value={query} onChange={setQuery} placeholder="Search posts, authors..." />
      {query && !feed.loading && feed.items.length === 0 && <p className="feed-no-results">No results for "{query}"</p>}
      <div className="feed-controls">
        <div className="feed-sort" role="group" aria-label="Sort order">
          {(['recent', 'hot'] as const).map((order) => (
            <button
              key={order}
              type="button"
              className={`feed-sort-button${sortOrder === order ? ' feed-active' : ''}`}
              aria-pressed={sortOrder === order}
              onClick={() => setSortOrder(order)}
            >
              {order === 'recent' ? 'Recent' : 'Hot'}
            </button>
          ))}
        </div>
        <span className="feed-filter-box">
          <select className="kv-input feed-filter" aria-label="Filter feed by" value={filter} onChange={(e) => setFilter(e.target.value as FeedFilter)}>
            {FILTERS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </span>
      </div>
      {newPostsCount > 0 && (
        <button
          type="button"
          className="feed-new-posts"
          onClick={() => {
            clearNewPosts();
            feed.refresh();
          }}
        >
          {newPostsCount === 1 ? '1 new post' : `${newPostsCount} new posts`}
        </button>
      )}
      <FeedList
        items={items}
        // A refresh that starts from an empty list (the node's follows
        // arriving) is still the first look: loading, never "Nothing new yet".
        loading={feed.loading || (feed.refreshing && items.length === 0)}
        error={feed.error}
        hasMore={feed.hasMore}
        compact={prefs.preferences.compactMode}
        onLoadMore={feed.loadMore}
        onSavePost={prefs.savePost}
        onUnsavePost={prefs.unsavePost}
        savedPosts={prefs.savedPostIds}
        // A search that finds nothing says so above; the feed's own empty state would mislead.
        emptyStateType={query.trim() ? 'none' : feed.hasFollows ? 'no-posts' : 'no-follows'}
      />
      <CreatePostFAB />
    </div>
  );
}
