// The posts the identity saved, read one by one in saved order; a post the
// node no longer has stays on the list so that it can be unsaved.
import { CONTENT_UNAVAILABLE_TITLE, useRpc } from 'korvalent-frontend';
import { useEffect, useState, type ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { useFeedCalls } from '../hooks/nodeReads';
import { useFeedPreferences } from '../hooks/useFeedPreferences';
import { useSpaceCrypto } from '../hooks/spaceCrypto';
import { isPrivateCiphertext, splitTitle } from '../lib/postText';
import { bodyWithoutTitle, listTime } from '../lib/postView';
import '../pages.css';

export interface SavedEntry {
  id: string;
  title: string;
  body: string;
  createdAt: number;
}

const EXCERPT = 200;

export function SavedPosts(): ReactNode {
  const { connected } = useRpc();
  const calls = useFeedCalls();
  const { preferences, unsavePost } = useFeedPreferences();
  const { open } = useSpaceCrypto();
  const [entries, setEntries] = useState<SavedEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const saved = preferences.savedPosts;
  const savedKey = saved.join('\n');

  useEffect(() => {
    const ids = savedKey ? savedKey.split('\n') : [];
    if (!connected || !calls || ids.length === 0) {
      setEntries([]);
      setLoading(false);
      return;
    }
    let live = true;
    setLoading(true);
    void (async () => {
      const out: SavedEntry[] = [];
      for (const id of ids) {
        try {
          const item = await calls.getContent(id);
          const title = item.title ?? '';
          let body = bodyWithoutTitle(item.body ?? '', title);
          let shownTitle = title;
          if (isPrivateCiphertext(item.body)) {
            const plain = await open(item.space_id_bech32 ?? item.space_id, item.body ?? '');
            if (plain !== null) {
              const split = splitTitle(plain);
              body = split.body;
              if (split.title) shownTitle = split.title;
            }
          }
          out.push({ id, title: shownTitle, body, createdAt: item.created_at ?? 0 });
        } catch {
          out.push({ id, title: CONTENT_UNAVAILABLE_TITLE, body: '', createdAt: 0 });
        }
        if (!live) return;
      }
      if (!live) return;
      setEntries(out);
      setLoading(false);
    })();
    return () => {
      live = false;
    };
  }, [connected, calls, savedKey, open]);

  return (
    <section className="feed-page feed-saved">
      <Link to="/" className="feed-back-link">
        ← Back to Feed
      </Link>
      <h1>Saved Posts</h1>
      {loading ? (
        <p className="feed-muted" role="status">
          Loading saved posts...
        </p>
      ) : entries.length === 0 ? (
        <div className="feed-empty">
          <p>No saved posts yet.</p>
          <p className="feed-muted">Save posts from your feed to find them here later.</p>
        </div>
      ) : (
        <ul className="feed-threads">
          {entries.map((entry) => (
            <li key={entry.id} className="kv-panel feed-saved-entry">
              <Link to={`/post/${entry.id}`} className="feed-thread-title">
                {entry.title || 'Untitled'}
              </Link>
              {entry.body && <p className="feed-thread-excerpt">{entry.body.length > EXCERPT ? `${entry.body.slice(0, EXCERPT)}...` : entry.body}</p>}
              <div className="feed-thread-meta feed-muted">
                {entry.createdAt > 0 && <span>{listTime(entry.createdAt)}</span>}
                <button
                  type="button"
                  className="kv-button feed-push"
                  onClick={() => {
                    unsavePost(entry.id);
                    setEntries((list) => list.filter((e) => e.id !== entry.id));
                  }}
                >
                  Unsave
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
