// One space's threads: a page at a time from the node (newest first there),
// reordered on the page by the chosen key, with the pager below and the
// continuity banners of threads that grew into a community.
import { revealInScroller, useKeyboardNavigation } from 'korvalent-frontend';
import { Redirect } from 'korvalent-frontend/client';
import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { Link, useParams } from 'react-router-dom';

import { ChatChannelList } from '../components/ChatChannels';
import { Pagination, pageCount } from '../components/Pagination';
import { ThreadList, useShownThreads, useThreadKeyboardItems } from '../components/ThreadList';
import { ThreadSortControls, sortThreads } from '../components/ThreadSortControls';
import { useSpaceLineage } from '../hooks/useLineage';
import { useSpaceThreads, useSpaces } from '../hooks/content';
import { channelsOf, isChatChannel } from '../lib/channels';
import { communityPath } from '../lib/lineage';
import { usePreferences, type ThreadOrdering } from '../providers/PreferencesProvider';
import '../styles/spaceview.css';

export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function LoadingLine({ text }: { text: string }): ReactNode {
  return (
    <p className="kv-loading forum-space-loading" role="status">
      <span className="kv-spinner" aria-hidden="true" /> {text}
    </p>
  );
}

export function spaceFallbackName(spaceId: string): string {
  return `Space ${spaceId.slice(0, 12)}...`;
}

export function SpaceView(): ReactNode {
  const { spaceId = '' } = useParams();
  const { preferences, updatePreference } = usePreferences();
  const perPage = preferences.threadsPerPage > 0 ? preferences.threadsPerPage : 25;
  const [sortKey, setSortKey] = useState<ThreadOrdering>(preferences.threadOrdering);
  // The page belongs to the space it was chosen in; another space opens on its first page.
  const [paging, setPaging] = useState({ spaceId, page: 1 });
  const page = paging.spaceId === spaceId ? paging.page : 1;
  const { setSelectedIndex } = useKeyboardNavigation();
  const top = useRef<HTMLElement>(null);

  const { spaces, channels } = useSpaces();
  const flatSpace = useMemo(() => spaces.find((space) => space.id === spaceId), [spaces, spaceId]);
  const lineage = useSpaceLineage(spaceId, flatSpace);
  const { threads, loading, error, fetching, total, refetch } = useSpaceThreads(spaceId, {
    offset: (page - 1) * perPage,
    limit: perPage,
  });

  // The chat's channels are listed above the threads, not among them.
  const ownThreads = useMemo(() => threads.filter((thread) => !isChatChannel(thread)), [threads]);
  // The list's channels, and any further down that this page holds.
  const listedChannels = channelsOf(channels, spaceId);
  const spaceChannels = useMemo(() => {
    const more = threads.filter((t) => isChatChannel(t) && !listedChannels.some((c) => c.id === t.id));
    return more.length === 0 ? listedChannels : [...listedChannels, ...more.map((t) => ({ id: t.id, name: t.title, spaceId }))];
  }, [threads, listedChannels, spaceId]);
  const sorted = useMemo(() => sortThreads(ownThreads, sortKey), [ownThreads, sortKey]);
  const shown = useShownThreads(sorted);
  useThreadKeyboardItems(spaceId, loading ? [] : shown);

  const goTo = useCallback(
    (next: number) => {
      setPaging({ spaceId, page: next });
      setSelectedIndex(0);
      // Only the page's pane moves: the header and the status bar stay put.
      revealInScroller(top.current, { block: 'start' });
    },
    [spaceId, setSelectedIndex],
  );
  const sortBy = useCallback(
    (key: ThreadOrdering) => {
      setSortKey(key);
      updatePreference('threadOrdering', key);
      goTo(1);
    },
    [updatePreference, goTo],
  );

  // Pages follow the node's list, channels included; the count shown is of threads.
  const totalPages = pageCount(total, perPage);
  const threadTotal = Math.max(0, total - spaceChannels.length);

  if (lineage.isCommunity && lineage.parent && lineage.community) {
    return <Redirect to={communityPath(lineage.parent.id, lineage.community.community_id)} />;
  }

  if (error) {
    return (
      <section className="kv-panel kv-error-card forum-space-error" role="alert">
        <h1>Error Loading Space</h1>
        <p className="kv-error-text">{error}</p>
        <div className="kv-actions">
          <button type="button" className="kv-button kv-button-primary" onClick={refetch}>
            Retry
          </button>
          <Link to="/spaces" className="kv-button">
            Browse Spaces
          </Link>
        </div>
      </section>
    );
  }

  if (loading && threads.length === 0) {
    return <LoadingLine text="Loading threads..." />;
  }

  const name = flatSpace?.name || spaceFallbackName(spaceId);
  return (
    <section ref={top} className="forum-space" aria-labelledby="forum-space-title">
      <header className="forum-space-header">
        <div className="forum-space-heading">
          <h1 id="forum-space-title">{name}</h1>
          <p className="forum-muted">{plural(threadTotal, 'post', 'posts')} in this space</p>
        </div>
        <Link id="new-thread-button" className="kv-button kv-button-primary" to={`/spaces/${spaceId}/new`}>
          New Thread
        </Link>
      </header>

      <div className="forum-space-controls">
        <ThreadSortControls value={sortKey} onChange={sortBy} />
        <span className="forum-muted" aria-live="polite">
          {plural(ownThreads.length, 'thread', 'threads')}
          {fetching ? ' (fetching from network...)' : ''}
        </span>
      </div>

      <ChatChannelList channels={spaceChannels} />

      {loading ? (
        <LoadingLine text="Loading threads..." />
      ) : ownThreads.length === 0 ? (
        <div className="kv-empty-state forum-space-empty">
          <p>No threads in this space yet.</p>
          <p>Be the first to start a discussion!</p>
        </div>
      ) : (
        // A new page or order starts at its top, also when it comes from the cache.
        <ThreadList key={`${page}:${sortKey}`} threads={sorted} spaceId={spaceId} movedThreads={lineage.movedThreads} />
      )}

      {totalPages > 1 ? <Pagination page={page} totalPages={totalPages} onChange={goTo} /> : null}
    </section>
  );
}
