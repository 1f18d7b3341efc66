// One space's threads, twenty at a time, sorted within the page; private
// spaces open their posts with the space key and offer an invite.
import { InviteModal, spaceIdToHex, useBlocklist, usePrivateSpaceIdentity, type Thread } from 'korvalent-frontend';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { Link, useParams } from 'react-router-dom';

import { useSpaces, useSpaceThreads } from '../hooks/nodeReads';
import { useSpaceCrypto } from '../hooks/spaceCrypto';
import { humanizeRpcError } from '../lib/errors';
import { isPrivateCiphertext, splitTitle } from '../lib/postText';
import { listTime, pluralise } from '../lib/postView';
import { PAGE_SIZE, SORT_LABELS, pageCount, sortThreads, threadCardText, type ThreadSort } from '../lib/spacePage';
import '../pages.css';

function ThreadCard({ thread, opened }: { thread: Thread; opened?: { title: string; body: string } }): ReactNode {
  const { title, excerpt } = threadCardText(thread, opened);
  const author = thread.displayName || `${thread.author.slice(0, 8)}...`;
  return (
    <li>
      <Link to={`/post/${thread.id}`} className={`kv-panel feed-thread feed-decay-${thread.decayState ?? 'active'}`}>
        <span className="feed-thread-title">{title}</span>
        {excerpt && <span className="feed-thread-excerpt">{excerpt}</span>}
        <span className="feed-thread-meta feed-muted">
          {thread.pending && <span className="kv-badge">Pending</span>}
          <span>{author}</span>
          <span>{listTime(thread.createdAt)}</span>
          <span>{pluralise(thread.replyCount, 'reply', 'replies')}</span>
        </span>
      </Link>
    </li>
  );
}

export function SpaceView(): ReactNode {
  const { spaceId = '' } = useParams();
  return <SpacePage key={spaceId} spaceId={spaceId} />;
}

function SpacePage({ spaceId }: { spaceId: string }): ReactNode {
  const [page, setPage] = useState(1);
  const [sort, setSort] = useState<ThreadSort>('newest');
  const { threads, loading, error, fetching, total, refetch } = useSpaceThreads(spaceId, { offset: (page - 1) * PAGE_SIZE, limit: PAGE_SIZE });
  const { spaces } = useSpaces();
  const { isPostBlocked, isUserBlocked } = useBlocklist();
  const crypto = useSpaceCrypto();
  const inviter = usePrivateSpaceIdentity();
  const [opened, setOpened] = useState<ReadonlyMap<string, { title: string; body: string }>>(new Map());
  const [inviting, setInviting] = useState(false);

  const shown = useMemo(
    () => sortThreads(threads.filter((t) => !isPostBlocked(t.id) && !isUserBlocked(t.author)), sort),
    [threads, sort, isPostBlocked, isUserBlocked],
  );
  const { open } = crypto;
  useEffect(() => {
    const waiting = shown.filter((t) => isPrivateCiphertext(t.content) && !opened.has(t.id));
    if (waiting.length === 0) return;
    let live = true;
    void (async () => {
      const found = new Map<string, { title: string; body: string }>();
      for (const thread of waiting) {
        const plain = await open(spaceId, thread.content);
        if (!live) return;
        if (plain !== null) found.set(thread.id, splitTitle(plain));
      }
      if (live && found.size > 0) setOpened((before) => new Map([...before, ...found]));
    })();
    return () => {
      live = false;
    };
  }, [shown, spaceId, open, opened]);

  const isPrivate = crypto.mode === 'node' && crypto.isPrivateSpace(spaceId);
  const name = spaces.find((s) => s.id === spaceId)?.name ?? `Space ${spaceId.slice(0, 12)}...`;
  const pages = pageCount(total);

  if (loading) {
    return (
      <section className="feed-page feed-state" role="status">
        <p>Loading threads...</p>
      </section>
    );
  }
  if (error) {
    return (
      <section className="feed-page feed-state">
        <h1>Couldn&apos;t load this space</h1>
        <p className="feed-muted">{humanizeRpcError(error)}</p>
        <div className="feed-form-actions">
          <button type="button" className="kv-button kv-button-primary" onClick={refetch}>
            Retry
          </button>
          <Link to="/discover" className="kv-button">
            Browse Spaces
          </Link>
        </div>
      </section>
    );
  }
  return (
    <section className="feed-page feed-space">
      <div className="feed-page-head">
        <div className="feed-grow">
          <h1 title={spaceId}>{name}</h1>
          <p className="feed-muted">{pluralise(total, 'post', 'posts')} in this space</p>
        </div>
        {isPrivate && (
          <button type="button" className="kv-button" onClick={() => setInviting(true)}>
            Invite
          </button>
        )}
        <Link to={`/compose?space=${encodeURIComponent(spaceId)}`} className="kv-button kv-button-primary">
          New Post
        </Link>
      </div>
      <div className="feed-controls">
        <label className="feed-muted">
          Sort by:{' '}
          <select
            className="kv-input feed-select"
            value={sort}
            onChange={(e) => {
              setSort(e.target.value as ThreadSort);
              setPage(1);
            }}
          >
            {(Object.keys(SORT_LABELS) as ThreadSort[]).map((key) => (
              <option key={key} value={key}>
                {SORT_LABELS[key]}
              </option>
            ))}
          </select>
        </label>
        <span className="feed-muted">
          {pluralise(shown.length, 'thread', 'threads')}
          {fetching ? ' (fetching from network...)' : ''}
        </span>
      </div>
      {shown.length === 0 ? (
        <div className="feed-empty">
          <p>No threads in this space yet.</p>
          <p className="feed-muted">Be the first to start a discussion!</p>
          <Link to={`/compose?space=${encodeURIComponent(spaceId)}`} className="kv-button kv-button-primary">
            Create Thread
          </Link>
        </div>
      ) : (
        <ul className="feed-threads">
          {shown.map((thread) => (
            <ThreadCard key={thread.id} thread={thread} opened={opened.get(thread.id)} />
          ))}
        </ul>
      )}
      {pages > 1 && (
        <nav className="feed-pager" aria-label="Pages">
          <button type="button" className="kv-button" disabled={page <= 1} onClick={() => setPage((p) => p - 1)}>
            Previous
          </button>
          <span>
            Page {page} of {pages}
          </span>
          <button type="button" className="kv-button" disabled={page >= pages} onClick={() => setPage((p) => p + 1)}>
            Next
          </button>
        </nav>
      )}
      {inviting && (
        <InviteModal
          identity={inviter}
          isOpen
          onClose={() => setInviting(false)}
          spaceId={spaceId}
          spaceName={name}
          spaceIdHex={spaceIdToHex(spaceId) ?? undefined}
        />
      )}
    </section>
  );
}
