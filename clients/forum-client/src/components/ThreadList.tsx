// The rows of a thread list: blocked threads and authors left out, encrypted
// titles opened with the remembered passphrases, thumbnails, continuity
// banners over threads that grew into a community, the keyboard selection
// highlighted, and a windowed list for long pages.
import {
  BlockButton,
  DecryptedBadge,
  ENCRYPTED_POST_TITLE,
  ENCRYPTED_PREFIX,
  EncryptedBadge,
  ImageGallery,
  decryptPost,
  fetchDecryptedMediaUrl,
  fetchMediaUrl,
  getMediaCache,
  isEncryptedMedia,
  revealInScroller,
  UNTITLED,
  useBlocklist,
  useKeyboardNavigation,
  usePassphraseStore,
  useRpc,
  useWindowedRows,
  useDisplayNames,
  type DisplayNameValue,
  type EncryptionOptions,
  type MediaRefView,
  type Thread,
} from 'korvalent-frontend';
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from 'react';
import { Link } from 'react-router-dom';

import type { MovedThreadPointer } from '../lib/lineage';
import { logger } from '../lib/logger';
import { formatDateTime, formatRelativeTime } from '../lib/time';
import { forumKeyDeriver } from '../workers';
import { AuthorLabel, useIsOwn } from './AuthorName';
import { MovedThreadBanner } from './lineage/MovedThreadBanner';
import '../styles/spaceview.css';

export const ROW_HEIGHT = 80;
export const BANNER_HEIGHT = 48;
export const WINDOWED_FROM = 50;
export const OVERSCAN_ROWS = 5;
export const INITIAL_BODY_HEIGHT = 400;
// Room kept below a windowed list for the pager, so both fit the window.
const BELOW_LIST = 96;
const MIN_BODY_HEIGHT = 240;

const CONTENT_ID_PREFIX = 'sha256:';

/** The threads a list shows: neither the thread nor its author blocked. */
export function useShownThreads(threads: readonly Thread[]): Thread[] {
  const { filterBlocked } = useBlocklist();
  return useMemo(() => filterBlocked(threads, 'post', { alsoFilterByAuthor: true }), [filterBlocked, threads]);
}

export function threadPath(spaceId: string, threadId: string): string {
  return `/spaces/${spaceId}/thread/${threadId}`;
}

/**
 * Registers the rows a page shows with the keyboard shortcuts, in display
 * order, so that the selected index and the highlighted row agree. Before
 * the rows are painted: a key pressed as soon as they show walks them.
 */
export function useThreadKeyboardItems(spaceId: string, shown: readonly Thread[]): void {
  const { setItems } = useKeyboardNavigation();
  const paths = shown.map((thread) => threadPath(spaceId, thread.id)).join('\n');
  useLayoutEffect(() => setItems(paths ? paths.split('\n') : []), [paths, setItems]);
}

function movedPointer(moved: ReadonlyMap<string, MovedThreadPointer> | undefined, id: string): MovedThreadPointer | undefined {
  if (!moved || moved.size === 0) return undefined;
  return moved.get(id) ?? (id.startsWith(CONTENT_ID_PREFIX) ? moved.get(id.slice(CONTENT_ID_PREFIX.length)) : undefined);
}

// --- Encrypted titles --------------------------------------------------------

export interface OpenedPost {
  title: string;
  body: string;
}

// Each attempt derives a key with 100,000 rounds of PBKDF2, and rows mount
// again on every page change and every scroll of a windowed list. Attempts
// are kept by content id and passphrase (content is addressed by its hash,
// so the answer never changes); failures are kept too, or a default
// passphrase that fits no row would be derived for every row each time.
// Page memory only, bounded, oldest out first.
export const DECRYPTION_CACHE_MAX = 500;
const opened = new Map<string, OpenedPost | null>();
const inFlight = new Map<string, Promise<OpenedPost | null>>();

const attemptKey = (contentId: string, passphrase: string) => `${contentId}\u0000${passphrase}`;

function remember(key: string, result: OpenedPost | null): void {
  opened.delete(key);
  opened.set(key, result);
  while (opened.size > DECRYPTION_CACHE_MAX) {
    const oldest = opened.keys().next().value;
    if (oldest === undefined) break;
    opened.delete(oldest);
  }
}

/** A finished attempt: the post, null when the passphrase did not fit, undefined when not tried yet. */
export function peekDecryptedPost(contentId: string, passphrase: string): OpenedPost | null | undefined {
  const key = attemptKey(contentId, passphrase);
  if (!opened.has(key)) return undefined;
  const result = opened.get(key) ?? null;
  remember(key, result);
  return result;
}

export function decryptPostOnce(
  contentId: string,
  envelope: string,
  passphrase: string,
  options: EncryptionOptions,
): Promise<OpenedPost | null> {
  const key = attemptKey(contentId, passphrase);
  const known = peekDecryptedPost(contentId, passphrase);
  if (known !== undefined) return Promise.resolve(known);
  let attempt = inFlight.get(key);
  if (!attempt) {
    attempt = decryptPost(envelope, passphrase, options)
      .catch(() => null)
      .then((result) => {
        remember(key, result);
        inFlight.delete(key);
        return result;
      });
    inFlight.set(key, attempt);
  }
  return attempt;
}

export function clearDecryptedPostCache(): void {
  opened.clear();
  inFlight.clear();
}

const DECRYPTION: EncryptionOptions = { deriveKey: forumKeyDeriver, logger };

/** The envelope of an encrypted thread (the body from its first marker), else null. */
export function encryptedEnvelope(thread: Thread): string | null {
  if (thread.title !== ENCRYPTED_POST_TITLE) return null;
  const at = thread.content.indexOf(ENCRYPTED_PREFIX);
  return at < 0 ? null : thread.content.slice(at);
}

interface Unlocked {
  title: string;
  passphrase: string;
}

function firstKnown(contentId: string, passphrases: readonly string[]): Unlocked | null {
  for (const passphrase of passphrases) {
    const known = peekDecryptedPost(contentId, passphrase);
    if (known === undefined) return null;
    if (known) return { title: known.title, passphrase };
  }
  return null;
}

/** The title opened with the first stored passphrase that fits; null while locked. */
function useUnlockedTitle(thread: Thread): Unlocked | null {
  const store = usePassphraseStore();
  const envelope = encryptedEnvelope(thread);
  const passphrases = envelope ? store.getPassphrasesToTry(thread.id) : [];
  const tried = passphrases.join('\u0000');
  const [unlocked, setUnlocked] = useState<Unlocked | null>(() => firstKnown(thread.id, passphrases));

  useEffect(() => {
    if (!envelope) {
      setUnlocked(null);
      return;
    }
    const list = tried ? tried.split('\u0000') : [];
    let live = true;
    void (async () => {
      for (const passphrase of list) {
        const post = await decryptPostOnce(thread.id, envelope, passphrase, DECRYPTION);
        if (!live) return;
        if (post) {
          setUnlocked({ title: post.title, passphrase });
          return;
        }
      }
      if (live) setUnlocked(null);
    })();
    return () => {
      live = false;
    };
  }, [thread.id, envelope, tried]);

  return envelope ? unlocked : null;
}

// --- Rows ----------------------------------------------------------------------

function Thumbnails({ thread, passphrase }: { thread: Thread; passphrase: string | null }): ReactNode {
  const { rpc, connected } = useRpc();
  const refs = useMemo<MediaRefView[]>(() => thread.mediaRefs ?? [], [thread.mediaRefs]);
  const getMediaUrl = useCallback(
    (ref: MediaRefView) =>
      isEncryptedMedia(ref.mediaType)
        ? fetchDecryptedMediaUrl(ref.mediaHash, ref.mediaType, passphrase, { rpc, connected })
        : fetchMediaUrl(ref.mediaHash, { rpc, connected, cache: getMediaCache() }),
    [rpc, connected, passphrase],
  );
  return (
    <div className="forum-thread-thumbs">
      <ImageGallery mediaRefs={refs} thumbnailMode maxThumbnails={3} getMediaUrl={getMediaUrl} />
    </div>
  );
}

interface RowProps {
  thread: Thread;
  index: number;
  spaceId: string;
  selected: boolean;
  moved: MovedThreadPointer | undefined;
  author: DisplayNameValue;
  own: boolean;
  style?: CSSProperties;
}

const ThreadRow = memo(function ThreadRow({ thread, index, spaceId, selected, moved, author, own, style }: RowProps): ReactNode {
  const unlocked = useUnlockedTitle(thread);
  // A body still on its way counts as locked too: the marker title is never shown as a title.
  const encrypted = thread.title === ENCRYPTED_POST_TITLE;
  const title = encrypted ? (unlocked ? unlocked.title || UNTITLED : null) : thread.title;
  return (
    <div
      className={selected ? 'forum-thread-item forum-thread-selected' : 'forum-thread-item'}
      style={style}
      data-index={index}
    >
      {moved ? (
        <MovedThreadBanner parentSpaceId={moved.parentSpaceId} communityId={moved.communityId} communityName={moved.communityName} />
      ) : null}
      <div
        className="forum-thread-row"
        role="row"
        aria-rowindex={index + 2}
        aria-selected={selected}
        tabIndex={selected ? 0 : -1}
      >
        <div className="forum-thread-main" role="gridcell">
          <div className="forum-thread-text">
            <Link className="forum-thread-title" to={threadPath(spaceId, thread.id)} tabIndex={selected ? 0 : -1}>
              {encrypted ? unlocked ? <DecryptedBadge /> : <EncryptedBadge /> : null}
              {title !== null ? <span className="forum-thread-title-text">{title}</span> : null}
            </Link>
            <span className="forum-thread-author">
              by <AuthorLabel id={thread.author} name={author} own={own} />
            </span>
          </div>
          {thread.mediaRefs?.length ? <Thumbnails thread={thread} passphrase={unlocked?.passphrase ?? null} /> : null}
        </div>
        <div className="forum-thread-replies" role="gridcell">
          <span className="forum-thread-count">{thread.replyCount}</span>
          <span className="forum-visually-hidden">{thread.replyCount === 1 ? ' reply' : ' replies'}</span>
        </div>
        <div className="forum-thread-activity" role="gridcell">
          <time dateTime={new Date(thread.lastEngagement * 1000).toISOString()} title={formatDateTime(thread.lastEngagement)}>
            {formatRelativeTime(thread.lastEngagement)}
          </time>
        </div>
        <div className="forum-thread-actions" role="gridcell">
          <BlockButton id={thread.id} type="post" authorId={thread.author} />
        </div>
      </div>
    </div>
  );
});

// --- The list ------------------------------------------------------------------

export interface ThreadListProps {
  threads: readonly Thread[];
  /** The space whose thread routes the rows link to. */
  spaceId: string;
  movedThreads?: ReadonlyMap<string, MovedThreadPointer>;
}

export function ThreadList({ threads, spaceId, movedThreads }: ThreadListProps): ReactNode {
  const shown = useShownThreads(threads);
  const { selectedIndex } = useKeyboardNavigation();
  const grid = useRef<HTMLDivElement>(null);

  const pointers = useMemo(() => shown.map((thread) => movedPointer(movedThreads, thread.id)), [shown, movedThreads]);
  const authorIds = useMemo(() => shown.map((thread) => thread.author), [shown]);
  const inlineNames = useMemo(() => Object.fromEntries(shown.flatMap((t) => (t.displayName ? [[t.author, t.displayName]] : []))), [shown]);
  const names = useDisplayNames(authorIds, inlineNames);
  const isOwn = useIsOwn();
  const offsets = useMemo(() => {
    const tops = [0];
    for (const pointer of pointers) tops.push(tops[tops.length - 1]! + ROW_HEIGHT + (pointer ? BANNER_HEIGHT : 0));
    return tops;
  }, [pointers]);
  const totalHeight = offsets[offsets.length - 1]!;

  const [bodyHeight, setBodyHeight] = useState(INITIAL_BODY_HEIGHT);
  const height = Math.min(bodyHeight, totalHeight);
  const sizeOf = useCallback((index: number) => offsets[index + 1]! - offsets[index]!, [offsets]);
  const { windowed, scroller, rows: drawn, keepInView } = useWindowedRows({
    count: shown.length,
    sizeOf,
    height,
    windowedFrom: WINDOWED_FROM,
    overscan: OVERSCAN_ROWS,
  });
  useLayoutEffect(() => {
    if (!windowed) return;
    const measure = () => {
      const top = scroller.current?.getBoundingClientRect().top ?? 0;
      setBodyHeight(Math.max(MIN_BODY_HEIGHT, Math.floor(window.innerHeight - Math.max(top, 0) - BELOW_LIST)));
    };
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [windowed, scroller]);

  // Keep the keyboard selection in view; the focus follows it when it was
  // on the list or on nothing in particular, never out of a field.
  const previous = useRef(selectedIndex);
  useEffect(() => {
    if (previous.current === selectedIndex) return;
    previous.current = selectedIndex;
    if (selectedIndex < 0 || selectedIndex >= shown.length) return;
    keepInView(selectedIndex);
    requestAnimationFrame(() => {
      const row = grid.current?.querySelector<HTMLElement>(`[data-index="${selectedIndex}"] .forum-thread-row`);
      if (!row) return;
      const active = document.activeElement;
      const mayFocus = !active || active === document.body || active.contains(grid.current) || grid.current!.contains(active);
      if (mayFocus) row.focus({ preventScroll: true });
      revealInScroller(row, { block: 'nearest' });
    });
  }, [selectedIndex, shown.length, keepInView]);

  if (threads.length > 0 && shown.length === 0) {
    return <p className="kv-empty-state forum-thread-hidden">All threads are hidden by your blocklist.</p>;
  }
  if (shown.length === 0) return null;

  const row = (index: number, style?: CSSProperties) => (
    <ThreadRow
      key={shown[index]!.id}
      thread={shown[index]!}
      index={index}
      spaceId={spaceId}
      selected={index === selectedIndex}
      moved={pointers[index]}
      author={names.get(shown[index]!.author)!}
      own={isOwn(shown[index]!.author)}
      style={style}
    />
  );

  let body: ReactNode;
  if (windowed) {
    const rows = drawn.map((item) => row(item.index, { position: 'absolute', top: item.start, left: 0, right: 0, height: item.size }));
    body = (
      <div
        ref={scroller}
        className="forum-thread-window"
        role="rowgroup"
        style={{ height, overflowY: 'auto', position: 'relative' }}
      >
        <div style={{ height: totalHeight, position: 'relative' }}>{rows}</div>
      </div>
    );
  } else {
    body = (
      <div role="rowgroup">
        {shown.map((_, i) => row(i, { height: offsets[i + 1]! - offsets[i]! }))}
      </div>
    );
  }

  return (
    <div ref={grid} className="forum-thread-list" role="grid" aria-label="Threads" aria-rowcount={shown.length + 1}>
      <div role="rowgroup">
        <div className="forum-thread-row forum-thread-head" role="row" aria-rowindex={1}>
          <div role="columnheader">Thread</div>
          <div role="columnheader">Replies</div>
          <div role="columnheader">Activity</div>
          <div role="columnheader" aria-label="Actions" />
        </div>
      </div>
      {body}
    </div>
  );
}
