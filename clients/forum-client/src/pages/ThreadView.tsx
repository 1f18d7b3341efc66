// One thread: its body (plain, or a passphrase envelope to unlock), images,
// the reactions panel, the reply tree (focused on a reply on the reply
// route) and the reply box.
import {
  ContentStatus,
  ENCRYPTED_PREFIX,
  EncryptedBadge,
  EncryptedContent,
  ImageGallery,
  ReportButton,
  ReportModal,
  SpamBadge,
  fetchDecryptedMediaUrl,
  fetchMediaUrl,
  getMediaCache,
  isEncryptedMedia,
  linkify,
  sameSpaceId,
  useRpc,
  useSponsorship,
  type MediaRefView,
  type Reply,
  type Thread,
  useNodeSigned,
  errorMessage,
} from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Link, useParams } from 'react-router-dom';

import { AuthorNamesProvider, replyAuthors } from '../components/AuthorName';
import { OpenInChat } from '../components/ChatChannels';
import { AuthorLine, ReplyTree } from '../components/ReplyTree';
import { ReplyComposer } from '../components/ReplyComposer';
import { useReactions, useReplies, useSpaces, useThread } from '../hooks/content';
import { useReadAgainWhenNodeAnswers } from '../hooks/useReadAgainWhenNodeAnswers';
import { isChatChannel } from '../lib/channels';
import { parseError } from '../lib/errors';
import {
  IDENTITY_FIRST_TEXT,
  SPONSOR_FIRST_TEXT,
  countsByEmoji,
  emojiOfCode,
  REPLY_PICKER_REACTIONS,
  reactionOfEmoji,
  useReactionContribution,
} from '../lib/reactions';
import { formatDateTime, formatRelativeTime } from '../lib/time';
import { forumKeyDeriver } from '../workers';
import '../styles/thread.css';

export const REACTION_STATUS_CLEAR_MS = 2_000;

type ReactPhase = 'idle' | 'connecting' | 'done';

/**
 * The envelope of a body stored as it is or behind its title and "\n\n"
 * (an older composer put the title in front once more); null for a plain
 * body, also for one that quotes the marker further on.
 */
export function envelopeOf(body: string, title: string): string | null {
  let text = body;
  for (let after = bodyAfterTitle(text, title); after !== text; after = bodyAfterTitle(text, title)) text = after;
  return text.startsWith(ENCRYPTED_PREFIX) ? text : null;
}

/** The body without the title the node keeps in front of it (title + "\n\n" + body). */
export function bodyAfterTitle(body: string, title: string): string {
  return title && body.startsWith(`${title}\n\n`) ? body.slice(title.length + 2) : body;
}

/**
 * When the thread last moved: its last engagement or its newest reply,
 * whichever is later (the node moves its engagement time for reactions, not
 * for replies).
 */
export function lastActivity(thread: { lastEngagement: number }, replies: readonly Reply[]): number {
  let latest = thread.lastEngagement;
  const stack = [...replies];
  while (stack.length > 0) {
    const next = stack.pop()!;
    latest = Math.max(latest, next.createdAt, next.lastEngagement);
    for (const child of next.children) stack.push(child);
  }
  return latest;
}

function spaceLink(spaceId: string | undefined): string {
  return spaceId ? `/spaces/${encodeURIComponent(spaceId)}` : '/spaces';
}

function BackToSpace({ spaceId }: { spaceId: string | undefined }): ReactNode {
  return (
    <Link className="kv-button" to={spaceLink(spaceId)}>
      Back to Space
    </Link>
  );
}

const encryption = { deriveKey: forumKeyDeriver };

export function ThreadView(): ReactNode {
  const { spaceId, threadId, replyId } = useParams();
  const own = useNodeSigned()?.publicKey ?? null;
  const thread = useThread(threadId);
  const replies = useReplies(threadId);
  // With the user's own reactions, so that their chips are marked.
  const reactions = useReactions(threadId, own);
  useReadAgainWhenNodeAnswers(thread.error, thread.retry);
  useReadAgainWhenNodeAnswers(replies.error, replies.refetch);

  if (thread.fetching) {
    return (
      <section className="thread-state" aria-busy="true">
        <p className="thread-state-title">Fetching content from network...</p>
        <p className="forum-muted">This may take a few seconds</p>
      </section>
    );
  }
  if (thread.loading) {
    return (
      <section className="thread-state" aria-busy="true">
        <p className="thread-state-title">Loading thread...</p>
      </section>
    );
  }
  if (thread.error) {
    const shown = parseError(thread.error);
    return (
      <section className="thread-state" role="alert">
        <h1>Content Unavailable</h1>
        <p>{shown.message}</p>
        {shown.action && <p className="forum-muted">{shown.action}</p>}
        <div className="kv-row">
          <button
            type="button"
            className="kv-button kv-button-primary"
            onClick={() => {
              thread.retry();
              void replies.refetch();
              reactions.refetch();
            }}
          >
            Retry
          </button>
          <BackToSpace spaceId={spaceId} />
          {shown.isAuthError && (
            <Link className="kv-button kv-button-primary" to="/identity">
              Set Up Identity
            </Link>
          )}
        </div>
      </section>
    );
  }
  if (!thread.thread || !threadId) {
    return (
      <section className="thread-state">
        <h1>Thread Not Found</h1>
        <p>The thread you&apos;re looking for doesn&apos;t exist or has decayed.</p>
        <BackToSpace spaceId={spaceId} />
      </section>
    );
  }
  if (isChatChannel(thread.thread)) {
    return <ChannelPage spaceId={spaceId ?? thread.thread.spaceId} channel={thread.thread} />;
  }
  return (
    <ThreadAuthors thread={thread.thread} replies={replies.replies}>
      <ThreadPage
        key={threadId}
        spaceId={spaceId ?? thread.thread.spaceId}
        threadId={threadId}
        focusedReplyId={replyId ?? null}
        thread={thread.thread}
        refetchThread={thread.refetch}
        replies={replies}
        reactions={reactions}
      />
    </ThreadAuthors>
  );
}

/**
 * A chat channel reached by its content id (a search hit, a link): what it
 * is and the way to it, in place of an empty thread. A message's route
 * lands here too: the chat opens the channel it was written in.
 */
function ChannelPage({ spaceId, channel }: { spaceId: string; channel: Thread }): ReactNode {
  const { spaces, loading } = useSpaces();
  const space = spaces.find((s) => sameSpaceId(s.id, spaceId));
  const serverName = space?.name || (loading ? 'Space' : `Space ${spaceId.slice(0, 12)}...`);
  return (
    <article className="thread-view thread-channel" data-space-id={channel.spaceId}>
      <nav className="thread-breadcrumbs" aria-label="Breadcrumbs">
        <Link to="/spaces">Spaces</Link>
        <span aria-hidden="true">/</span>
        <Link to={spaceLink(spaceId)}>{serverName}</Link>
        <span aria-hidden="true">/</span>
        <span aria-current="page">#{channel.title}</span>
      </nav>
      <section className="thread-state">
        <p className="forum-muted">Chat channel</p>
        <h1>#{channel.title}</h1>
        <p>
          This is a channel of Korvalent Chat in <strong>{serverName}</strong>: its messages are read and written in the chat.
        </p>
        <OpenInChat spaceId={spaceId} channelId={channel.id} />
      </section>
    </article>
  );
}

/** The names of the thread's author and of every reply's, read in batches for the whole page. */
function ThreadAuthors({ thread, replies, children }: { thread: Thread; replies: readonly Reply[]; children: ReactNode }): ReactNode {
  const { ids, inline } = useMemo(() => {
    const tree = replyAuthors(replies);
    if (thread.displayName) tree.inline[thread.author] = thread.displayName;
    return { ids: [thread.author, ...tree.ids], inline: tree.inline };
  }, [replies, thread.author, thread.displayName]);
  return (
    <AuthorNamesProvider ids={ids} inline={inline}>
      {children}
    </AuthorNamesProvider>
  );
}

interface ThreadPageProps {
  spaceId: string;
  threadId: string;
  focusedReplyId: string | null;
  thread: NonNullable<ReturnType<typeof useThread>['thread']>;
  refetchThread(): void;
  replies: ReturnType<typeof useReplies>;
  reactions: ReturnType<typeof useReactions>;
}

function ThreadPage({ spaceId, threadId, focusedReplyId, thread, refetchThread, replies, reactions }: ThreadPageProps): ReactNode {
  const { rpc, connected } = useRpc();
  const { spaces, loading: spacesLoading } = useSpaces();
  const signed = useNodeSigned();
  const sponsorship = useSponsorship();
  const { contribute, contributing, progress, error: engagementError } = useReactionContribution();
  const [status, setStatus] = useState('');
  const [phase, setPhase] = useState<ReactPhase>('idle');
  const [reporting, setReporting] = useState(false);
  const [opened, setOpened] = useState<{ title: string; body: string; passphrase: string } | null>(null);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (clearTimer.current) clearTimeout(clearTimer.current);
    },
    [],
  );

  const envelope = envelopeOf(thread.content, thread.title);
  const locked = envelope !== null && opened === null;
  // Replies under an encrypted thread are sealed with the passphrase that opened it.
  const openedWith = opened?.passphrase ?? null;
  const seal = useMemo(() => (envelope === null ? null : { passphrase: openedWith }), [envelope, openedWith]);
  // The node names a space by its hex id in content and by its "sp1" form in lists.
  const space = spaces.find((s) => sameSpaceId(s.id, spaceId));
  // Until the list is read the name is not known yet: no raw id meanwhile.
  const spaceName = space?.name || (spacesLoading ? 'Space' : `Space ${spaceId.slice(0, 12)}...`);
  const title = opened?.title || thread.title || 'Thread';

  const onReact = async (emoji: string) => {
    if (!threadId || !signed) {
      setStatus(IDENTITY_FIRST_TEXT);
      return;
    }
    const reaction = reactionOfEmoji(emoji);
    if (!reaction) {
      setStatus('Unknown reaction type');
      return;
    }
    if (sponsorship.isSponsored === false) {
      setStatus(SPONSOR_FIRST_TEXT);
      return;
    }
    setPhase('connecting');
    setStatus('Adding your reaction...');
    try {
      const result = await contribute(threadId, signed.publicKey, signed.signer, reaction.code);
      if (result.success) {
        setStatus('Reaction added!');
        reactions.refetch();
        if (clearTimer.current) clearTimeout(clearTimer.current);
        clearTimer.current = setTimeout(() => setStatus(''), REACTION_STATUS_CLEAR_MS);
      } else {
        setStatus('Failed - try again');
      }
    } catch (e) {
      setStatus(`Error: ${errorMessage(e, 'Unknown error')}`);
    } finally {
      setPhase('done');
    }
  };

  let statusLine = status;
  if (contributing) {
    statusLine =
      progress.attempts > 0
        ? `Mining PoW... ${progress.attempts} hashes (${(progress.elapsedMs / 1000).toFixed(1)}s)`
        : status || 'Connecting to pool...';
  }

  const mediaRefs: MediaRefView[] = useMemo(() => thread.mediaRefs ?? [], [thread.mediaRefs]);
  // The passphrase that opened the body, whether or not it was stored: the
  // stored one may be missing (nothing remembered) or another (opened by the default).
  const imagePassphrase = openedWith;
  const getMediaUrl = useCallback(
    (ref: MediaRefView) =>
      isEncryptedMedia(ref.mediaType)
        ? fetchDecryptedMediaUrl(ref.mediaHash, ref.mediaType, imagePassphrase, { rpc, connected })
        : fetchMediaUrl(ref.mediaHash, { rpc, connected, cache: getMediaCache() }),
    [rpc, connected, imagePassphrase],
  );

  // The thread is read again too: its reply count and last activity moved.
  // The tree stays drawn while it is read again (collapse state, open
  // composers and the scroll position live in it), and the new reply is
  // brought into view and highlighted as a focused one is.
  const { refetch: refetchReplies } = replies;
  const [newReplyId, setNewReplyId] = useState<string | null>(null);
  useEffect(() => setNewReplyId(null), [focusedReplyId]);
  const onReplied = useCallback(
    (replyId: string) => {
      setNewReplyId(replyId);
      refetchReplies();
      refetchThread();
    },
    [refetchReplies, refetchThread],
  );
  const count = thread.replyCount;
  const active = useMemo(() => lastActivity(thread, replies.replies), [thread, replies.replies]);

  return (
    <article className="thread-view" data-phase={phase} data-space-id={thread.spaceId}>
      <nav className="thread-breadcrumbs" aria-label="Breadcrumbs">
        <Link to="/spaces">Spaces</Link>
        <span aria-hidden="true">/</span>
        <Link to={spaceLink(spaceId)}>{spaceName}</Link>
        <span aria-hidden="true">/</span>
        <span aria-current="page">{title}</span>
      </nav>

      <div className="thread-layout">
        <div className="thread-main">
          <header className="thread-head">
            <h1 className="thread-title">
              {title} {locked && <EncryptedBadge />} <SpamBadge contentId={threadId} />
            </h1>
            <p className="thread-meta">
              Posted by <AuthorLine address={thread.author} displayName={thread.displayName} />
              <time dateTime={new Date(thread.createdAt * 1000).toISOString()} title={formatDateTime(thread.createdAt)}>
                {formatRelativeTime(thread.createdAt)}
              </time>
              <ReportButton onReport={() => setReporting(true)} />
            </p>
          </header>

          <div className="thread-body">
            {envelope !== null ? (
              <EncryptedContent
                contentId={threadId}
                body={envelope}
                title={thread.title}
                encryption={encryption}
                onDecrypted={(t, b, passphrase) => setOpened({ title: t, body: b, passphrase })}
                onLocked={() => setOpened(null)}
              />
            ) : (
              <p className="thread-text">{linkify(bodyAfterTitle(thread.content, thread.title))}</p>
            )}
            {mediaRefs.length > 0 && (
              <ImageGallery
                key={imagePassphrase ?? 'locked'}
                mediaRefs={mediaRefs}
                getMediaUrl={getMediaUrl}
                lockedText="Unlock the post to see this image"
              />
            )}
          </div>

          <section className="thread-replies-section" aria-labelledby="thread-replies-heading">
            <h2 id="thread-replies-heading">
              {count} {count === 1 ? 'Reply' : 'Replies'}
              {replies.fetching && (
                <span className="forum-muted thread-syncing">
                  {' '}
                  <span aria-hidden="true">⏳</span> Syncing from network...
                </span>
              )}
            </h2>
            {replies.loading && replies.replies.length === 0 ? (
              <p className="forum-muted">Loading replies...</p>
            ) : replies.error ? (
              <p className="kv-error-text" role="alert">
                Error loading replies: {replies.error}
              </p>
            ) : replies.replies.length > 0 ? (
              <ReplyTree
                replies={replies.replies}
                threadId={threadId}
                spaceId={spaceId}
                focusedReplyId={newReplyId ?? focusedReplyId}
                seal={seal}
                onReplySuccess={onReplied}
              />
            ) : (
              <p className="kv-empty">No replies yet. Be the first to respond!</p>
            )}
          </section>

          <section className="thread-reply-box" aria-label="Reply to this thread">
            {locked ? (
              <p className="forum-muted">Unlock the encrypted content to reply to this thread.</p>
            ) : signed ? (
              <ReplyComposer threadId={threadId} passphrase={openedWith} onSuccess={onReplied} />
            ) : (
              <>
                <p className="forum-muted">Create an identity to participate in this discussion.</p>
                <Link className="kv-button kv-button-primary" to="/identity">
                  Create Identity
                </Link>
              </>
            )}
          </section>
        </div>

        <aside className="thread-side" aria-label="Reactions and thread stats">
          <div className="thread-panel">
            <ContentStatus
              onReact={signed ? (emoji) => void onReact(emoji) : undefined}
              isReacting={contributing}
              emojiCounts={countsByEmoji(reactions.reactions)}
              ownEmojis={(reactions.reactions?.userReactions ?? []).map(emojiOfCode)}
              order={REPLY_PICKER_REACTIONS}
              createdAt={thread.createdAt}
            />
            {statusLine && (
              <p className="thread-status" role="status">
                {statusLine}
              </p>
            )}
            {engagementError && (
              <p className="kv-error-text" role="alert">
                {engagementError}
              </p>
            )}
            {!signed && (
              <Link className="thread-identity-link" to="/identity">
                Create identity to react
              </Link>
            )}
          </div>
          <div className="thread-panel">
            <h2 className="thread-panel-title">Thread Stats</h2>
            <dl className="thread-stats">
              <div>
                <dt>Replies</dt>
                <dd>{count}</dd>
              </div>
              <div>
                <dt>Last activity</dt>
                <dd title={formatDateTime(active)}>{formatRelativeTime(active)}</dd>
              </div>
            </dl>
          </div>
        </aside>
      </div>

      {reporting && <ReportModal contentId={threadId} identity={signed} onClose={() => setReporting(false)} />}
    </article>
  );
}
