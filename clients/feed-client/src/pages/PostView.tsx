// One post with its reply tree: reply at any depth, react, report. Private
// posts and replies are opened with the space's key, and replies to them
// are sealed with it before the proof of work is mined.
import {
  ActionType,
  errorMessage,
  PowProgress,
  ReportModal,
  SpamBadge,
  fetchMediaUrl,
  getDifficulty,
  getMediaCache,
  ImageGallery,
  linkify,
  miningFailureText,
  QUICK_REPLY_ID,
  sameSpaceId,
  solutionToRpcParams,
  sponsorshipRefusal,
  useBlocklist,
  useIdentityContext,
  useReplyPow,
  useReplySubmit,
  useRpc,
  useSponsorship,
  useUserProfile,
  type MediaRefView,
  type Reply,
  type UserProfile,
} from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';

import { PostReactions } from '../components/PostReactions';
import { feedPowWorker, useFeedSigned } from '../hooks/feedSigner';
import { usePrivateSpaces, useReplies, useSpaces, useThread } from '../hooks/nodeReads';
import { useSpaceCrypto } from '../hooks/spaceCrypto';
import { logger } from '../lib/logger';
import { isPrivateCiphertext, splitTitle } from '../lib/postText';
import { bodyWithoutTitle, canReport, indentOf, pluralise, postTime, shortId, withoutBlocked } from '../lib/postView';
import { sealForSpace } from '../lib/privateWrite';
import '../pages.css';
import { feedProfile } from '../profile';

export const MAX_REPLY_LENGTH = 4_096;
export const NODE_REPLY_REFUSAL = 'Could not encrypt your reply for this private space. Are you a member?';
const ENCRYPTED_PLACEHOLDER = '🔒 Encrypted — decrypting…';

function AuthorLink({ id }: { id: string }): ReactNode {
  const { profile } = useUserProfile(id);
  const name = (profile as UserProfile | null)?.info?.displayName || shortId(id);
  return (
    <Link className="feed-post-author" to={`/profile/${id}`} title={id}>
      {name}
    </Link>
  );
}

function When({ seconds }: { seconds: number }): ReactNode {
  return (
    <time className="feed-muted" dateTime={new Date(seconds * 1000).toISOString()} title={new Date(seconds * 1000).toLocaleString()}>
      {postTime(seconds)}
    </time>
  );
}

interface ComposerProps {
  heading?: string;
  parentId: string;
  spaceId: string;
  onClose(): void;
  onSent(): void;
  /** Told whether a reply is being mined or submitted: every "Reply" waits for it. */
  onBusy(busy: boolean): void;
}

function ReplyComposer({ heading, parentId, spaceId, onClose, onSent, onBusy }: ComposerProps): ReactNode {
  const signed = useFeedSigned();
  const { isSponsored } = useSponsorship();
  const crypto = useSpaceCrypto();
  const pow = useReplyPow({ worker: feedPowWorker, logger });
  const { submitReply, submitting, error: submissionError } = useReplySubmit({ logger });
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const area = useRef<HTMLTextAreaElement>(null);
  // The keyboard's "r" comes to the open reply box.
  const fieldId = QUICK_REPLY_ID;
  // One completed mining, one submission.
  const sent = useRef(false);
  useEffect(() => area.current?.focus(), []);

  const cancel = () => {
    pow.cancel();
    pow.reset();
    setError(null);
    onClose();
  };

  const submit = async () => {
    const trimmed = text.trim();
    if (!trimmed || pow.state === 'mining' || submitting) return;
    setError(null);
    const refused = sponsorshipRefusal(feedProfile.sponsorGate, 'reply', isSponsored);
    if (refused) {
      setError(refused);
      return;
    }
    const sealed = await sealForSpace(trimmed, crypto.sealContext(spaceId), NODE_REPLY_REFUSAL);
    if ('refused' in sealed) {
      setError(sealed.refused);
      return;
    }
    const finalText = sealed.text;
    const parent = parentId;
    if (!signed) {
      setError('Missing required data');
      return;
    }
    sent.current = false;
    let proof;
    try {
      proof = solutionToRpcParams(await pow.mineReply(finalText, signed.publicKeyBytes));
    } catch {
      return;
    }
    if (sent.current) return;
    sent.current = true;
    try {
      const result = await submitReply(parent, finalText, signed.publicKey, signed.signer, proof);
      pow.reset();
      if (result.success) {
        onSent();
        return;
      }
      setError('Failed to submit reply');
    } catch (caught) {
      pow.reset();
      setError(errorMessage(caught, 'Failed to submit reply'));
    }
  };

  const mining = pow.state === 'mining';
  const shown = error ?? (pow.state === 'idle' ? null : submissionError);
  return (
    <div className="feed-reply-composer">
      <BusyReport busy={mining || submitting} onBusy={onBusy} />
      {heading && <h3>{heading}</h3>}
      <label htmlFor={fieldId} className="feed-visually-hidden">
        Reply text
      </label>
      <textarea
        id={fieldId}
        ref={area}
        className="kv-input feed-field"
        placeholder="Write a reply..."
        rows={3}
        maxLength={MAX_REPLY_LENGTH}
        value={text}
        disabled={mining || submitting}
        onChange={(e) => setText(e.target.value)}
      />
      <span className="feed-counter">
        {text.length}/{MAX_REPLY_LENGTH}
      </span>
      {mining && (
        <PowProgress attempts={pow.progress.attempts} elapsedMs={pow.progress.elapsedMs} difficulty={getDifficulty(ActionType.Reply)} onCancel={pow.cancel} />
      )}
      {pow.state === 'cancelled' && (
        <p className="feed-muted" role="status">
          Mining cancelled.
        </p>
      )}
      {/* A proof that could not be mined (the node gone, say) is said here; the text stays for another try. */}
      {pow.state === 'error' && !shown && (
        <p className="kv-error-text" role="alert">
          {miningFailureText(pow.error, 'Mining failed. Please try again.')}
        </p>
      )}
      {submitting && (
        <p className="feed-muted" role="status">
          Submitting reply...
        </p>
      )}
      {shown && (
        <p className="kv-error-text" role="alert">
          {shown}
        </p>
      )}
      {!mining && !submitting && (
        <div className="feed-form-actions">
          <button type="button" className="kv-button" onClick={cancel}>
            Cancel
          </button>
          <button type="button" className="kv-button kv-button-primary" disabled={!text.trim()} onClick={() => void submit()}>
            Reply
          </button>
        </div>
      )}
    </div>
  );
}

/** Reports the composer's work upwards, and its end when the composer closes. */
function BusyReport({ busy, onBusy }: { busy: boolean; onBusy(busy: boolean): void }): null {
  useEffect(() => onBusy(busy), [busy, onBusy]);
  useEffect(() => () => onBusy(false), [onBusy]);
  return null;
}

interface TreeProps {
  replies: readonly Reply[];
  depth: number;
  decrypted: ReadonlyMap<string, string>;
  target: string | null;
  busy: boolean;
  spaceId: string;
  onReply(id: string): void;
  onClose(): void;
  onSent(): void;
  onBusy(busy: boolean): void;
}

function ReplyList(props: TreeProps): ReactNode {
  return (
    <ul className="feed-replies">
      {props.replies.map((reply) => (
        <ReplyItem key={reply.id} reply={reply} {...props} />
      ))}
    </ul>
  );
}

function ReplyItem({ reply, ...tree }: TreeProps & { reply: Reply }): ReactNode {
  const { depth, decrypted, target, busy, spaceId, onReply, onClose, onSent, onBusy } = tree;
  const opened = decrypted.get(reply.id);
  let text: ReactNode;
  if (opened !== undefined) text = opened;
  else if (isPrivateCiphertext(reply.content)) text = <em>{ENCRYPTED_PLACEHOLDER}</em>;
  else if (!reply.content) text = <span className="feed-muted">Content loading...</span>;
  else text = reply.content;
  return (
    <li className="feed-reply" data-depth={depth} data-indent={indentOf(depth)}>
      <div className="feed-reply-body">
        <div className="feed-reply-line">
          <AuthorLink id={reply.author} />
          <When seconds={reply.createdAt} />
        </div>
        <p className="feed-reply-text">{text}</p>
        <div className="feed-reply-actions">
          <PostReactions contentId={reply.id} />
          <button type="button" className="feed-link-button" disabled={busy} onClick={() => onReply(reply.id)}>
            Reply
          </button>
        </div>
        {target === reply.id && <ReplyComposer parentId={reply.id} spaceId={spaceId} onClose={onClose} onSent={onSent} onBusy={onBusy} />}
      </div>
      {reply.children.length > 0 && (
        // Each level moves one step right up to the cap; deeper ones stay in line.
        <div className={indentOf(depth + 1) > indentOf(depth) ? 'feed-reply-children feed-indent' : 'feed-reply-children'}>
          <ReplyList {...tree} replies={reply.children} depth={depth + 1} />
        </div>
      )}
    </li>
  );
}

function Gallery({ refs }: { refs: readonly MediaRefView[] }): ReactNode {
  const { rpc, connected } = useRpc();
  const getMediaUrl = useCallback((ref: MediaRefView) => fetchMediaUrl(ref.mediaHash, { rpc, connected, cache: getMediaCache() }), [rpc, connected]);
  return <ImageGallery mediaRefs={refs} heroMode getMediaUrl={getMediaUrl} />;
}

function Message({ heading, text }: { heading: string; text: string }): ReactNode {
  return (
    <section className="feed-page feed-state">
      <h1>{heading}</h1>
      <p className="feed-muted">{text}</p>
      <Link to="/" className="kv-button">
        Back to Feed
      </Link>
    </section>
  );
}

export function PostView(): ReactNode {
  const { postId = '' } = useParams();
  return <PostPage key={postId} postId={postId} />;
}

function PostPage({ postId }: { postId: string }): ReactNode {
  const navigate = useNavigate();
  const { thread, loading, error, fetching } = useThread(postId);
  const replies = useReplies(postId);
  const { spaces } = useSpaces();
  const { identity, hasValidIdentity } = useIdentityContext();
  const signed = useFeedSigned();
  const { isPostBlocked, isUserBlocked } = useBlocklist();
  const crypto = useSpaceCrypto();
  const ownKey = signed?.publicKey ?? identity?.publicKey ?? null;
  // A private space goes by the name the node lists it under, as public ones do.
  const privateSpaces = usePrivateSpaces(ownKey);
  const [target, setTarget] = useState<string | null>(null);
  const [composerBusy, setComposerBusy] = useState(false);
  const [post, setPost] = useState<{ title: string; body: string } | null>(null);
  const [openedReplies, setOpenedReplies] = useState<ReadonlyMap<string, string>>(new Map());
  const [reporting, setReporting] = useState(false);

  const tree = useMemo(
    () => withoutBlocked(replies.replies, (reply) => isPostBlocked(reply.id) || isUserBlocked(reply.author)),
    [replies.replies, isPostBlocked, isUserBlocked],
  );

  const spaceId = thread?.spaceId ?? '';
  const { open } = crypto;
  // The post's envelope, opened once per post.
  useEffect(() => {
    if (!thread || !isPrivateCiphertext(thread.content)) return;
    let live = true;
    void open(thread.spaceId, thread.content).then((plain) => {
      if (live && plain !== null) setPost(splitTitle(plain));
    });
    return () => {
      live = false;
    };
  }, [thread, open]);
  // Every envelope reply not yet opened, one after another.
  useEffect(() => {
    if (!spaceId) return;
    const waiting: Reply[] = [];
    const walk = (list: readonly Reply[]) =>
      list.forEach((reply) => {
        if (isPrivateCiphertext(reply.content) && !openedReplies.has(reply.id)) waiting.push(reply);
        walk(reply.children);
      });
    walk(tree);
    if (waiting.length === 0) return;
    let live = true;
    void (async () => {
      const found = new Map<string, string>();
      for (const reply of waiting) {
        const plain = await open(spaceId, reply.content);
        if (!live) return;
        if (plain !== null) found.set(reply.id, plain);
      }
      if (live && found.size > 0) setOpenedReplies((before) => new Map([...before, ...found]));
    })();
    return () => {
      live = false;
    };
  }, [tree, spaceId, open, openedReplies]);

  if (fetching) {
    return (
      <section className="feed-page feed-state" role="status">
        <span className="kv-spinner" aria-hidden="true" />
        <p>Fetching content from network...</p>
        <p className="feed-muted">This may take a few seconds</p>
      </section>
    );
  }
  if (loading) {
    return (
      <section className="feed-page feed-state" role="status">
        <p>Loading post...</p>
      </section>
    );
  }
  if (thread && (isPostBlocked(thread.id) || isUserBlocked(thread.author))) {
    return <Message heading="Content Hidden" text="This post is from a blocked user or has been blocked." />;
  }
  if (error || !thread) {
    return <Message heading="Post Not Found" text={error || "The post you're looking for doesn't exist or has decayed."} />;
  }

  const startReply = (id: string) => {
    if (!hasValidIdentity) {
      navigate('/identity', { state: { from: { pathname: `/post/${postId}`, search: '', hash: '' } } });
      return;
    }
    setTarget(id);
  };
  const closeComposer = () => setTarget(null);
  const replySent = () => {
    setTarget(null);
    replies.refetch();
  };

  const envelope = isPrivateCiphertext(thread.content);
  let body: ReactNode;
  if (post) body = linkify(post.body);
  else if (envelope) body = <em>{ENCRYPTED_PLACEHOLDER}</em>;
  else body = linkify(bodyWithoutTitle(thread.content, thread.title));
  const heading = post ? post.title : envelope ? '' : thread.title;
  const space = spaces.find((s) => s.id === thread.spaceId);
  const privateSpace = privateSpaces.spaces.find((s) => sameSpaceId(s.spaceId, thread.spaceId) || sameSpaceId(s.spaceIdBech32, thread.spaceId));
  const spaceLabel = space?.name ?? privateSpace?.name ?? shortId(thread.spaceId);
  // Only a reply being mined or sent holds the others back; an open box does not.
  const busy = composerBusy;
  const topCount = tree.length;

  return (
    <article className="feed-page feed-post">
      <button type="button" className="kv-button feed-back" onClick={() => navigate(-1)}>
        ← Back
      </button>
      <div className="kv-panel feed-post-panel">
        {heading && <h1 className="feed-post-title">{heading}</h1>}
        <SpamBadge contentId={thread.id} />
        <div className="feed-post-byline">
          <AuthorLink id={thread.author} />
          <span className="feed-muted">·</span>
          <When seconds={thread.createdAt} />
          {thread.spaceId && (
            <>
              <span className="feed-muted">·</span>
              <Link to={`/space/${thread.spaceId}`} className="feed-post-space">
                in {spaceLabel}
              </Link>
            </>
          )}
        </div>
        <div className="feed-post-body">{body}</div>
        {thread.mediaRefs && thread.mediaRefs.length > 0 && <Gallery refs={thread.mediaRefs} />}
        <div className="feed-post-footer">
          <PostReactions contentId={thread.id} />
          {/* With no reply box open, "r" presses this button and the box opens focused. */}
          <button
            type="button"
            className="kv-button"
            id={target === null ? QUICK_REPLY_ID : undefined}
            disabled={busy}
            onClick={() => startReply(thread.id)}
          >
            Reply
          </button>
          <span className="feed-muted">{pluralise(topCount, 'reply', 'replies')}</span>
          {identity && canReport(ownKey, thread.author) && (
            <button type="button" className="kv-button feed-push" onClick={() => setReporting(true)}>
              Report
            </button>
          )}
        </div>
        {target === thread.id && (
          <ReplyComposer heading="Reply to post" parentId={thread.id} spaceId={thread.spaceId} onClose={closeComposer} onSent={replySent} onBusy={setComposerBusy} />
        )}
      </div>
      <section className="feed-replies-section" aria-label="Replies">
        <h2>
          {replies.loading ? 'Loading replies...' : `Replies (${topCount})`}
          {replies.fetching ? ' (fetching...)' : ''}
        </h2>
        {!replies.loading && topCount === 0 ? (
          <p className="feed-muted">No replies yet. Be the first to reply!</p>
        ) : (
          <ReplyList
            replies={tree}
            depth={0}
            decrypted={openedReplies}
            target={target}
            busy={busy}
            spaceId={thread.spaceId}
            onReply={startReply}
            onClose={closeComposer}
            onSent={replySent}
            onBusy={setComposerBusy}
          />
        )}
      </section>
      {reporting && signed && <ReportModal contentId={thread.id} identity={signed} onClose={() => setReporting(false)} />}
    </article>
  );
}
