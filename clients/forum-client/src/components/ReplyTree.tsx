// A thread's replies, nested: levels 0 to `maxVisibleDepth` drawn inline,
// deeper levels collapsed at first, and a link in place of what lies below
// the last drawn level. Each reply has its own composer, reactions, link,
// block and report actions.
import {
  BlockButton,
  decryptContent,
  DecryptedBadge,
  EncryptedBadge,
  isEncrypted,
  linkify,
  pickerStep,
  ReactionChip,
  useKeepInWindow,
  ReportModal,
  SpamBadge,
  useBlocklist,
  useCopyFeedback,
  useSponsorship,
  type Reply,
  type Signed,
  useNodeSigned,
  errorMessage,
} from 'korvalent-frontend';
import { memo, useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Link } from 'react-router-dom';

import {
  IDENTITY_FIRST_TEXT,
  REACTION_CODES,
  REACTION_EMOJIS,
  REACTION_LABELS,
  REPLY_PICKER_REACTIONS,
  SPONSOR_FIRST_TEXT,
  emojiOfCode,
  typeOfCode,
  useReactionContribution,
  type ReactionType,
} from '../lib/reactions';
import { formatDateTime, formatRelativeTime } from '../lib/time';
import { forumKeyDeriver } from '../workers';
import { useReplyReactions, useSeen } from './reactionsLoading';
import { ReplyComposer } from './ReplyComposer';
import { AuthorLabel, useAuthorName, useIsOwn } from './AuthorName';
import { StartDMButton } from './StartDMButton';
import '../styles/thread.css';

export const MAX_VISIBLE_DEPTH = 5;
/** Replies at this level and deeper start with their children hidden. */
export const COLLAPSE_FROM_DEPTH = 3;
/** Top-level replies drawn in the first pass; the rest follow a batch per frame. */
export const FIRST_BATCH = 40;
export const LATER_BATCH = 40;

export interface ReplyTreeProps {
  replies: Reply[];
  threadId: string;
  spaceId: string;
  depth?: number;
  maxVisibleDepth?: number;
  focusedReplyId?: string | null;
  /** Draw this level's branches open: the user asked for all of them ("Show N more replies"). */
  expanded?: boolean;
  /**
   * Set for an encrypted thread: the passphrase that opened it (null while
   * locked). Its replies are sealed with it too; under a plain thread a
   * reply that happens to begin with the marker is plain text.
   */
  seal?: { passphrase: string | null } | null;
  onReplySuccess(replyId: string): void;
}

const plural = (n: number) => (n === 1 ? 'reply' : 'replies');

// Trees can be deep: both walks keep their own stack rather than recurse.
const descendantCounts = new WeakMap<Reply, number>();

export function fetchedDescendants(reply: Reply): number {
  const known = descendantCounts.get(reply);
  if (known !== undefined) return known;
  let count = 0;
  const stack = [...reply.children];
  while (stack.length > 0) {
    const next = stack.pop()!;
    count += 1;
    for (const child of next.children) stack.push(child);
  }
  descendantCounts.set(reply, count);
  return count;
}

export function containsReply(reply: Reply, id: string): boolean {
  const stack = [reply];
  while (stack.length > 0) {
    const next = stack.pop()!;
    if (next.id === id) return true;
    for (const child of next.children) stack.push(child);
  }
  return false;
}

// Content ids read "sha256:<hex>": the colon stays as it is in a path.
const segment = (id: string) => encodeURIComponent(id).replace(/%3A/gi, ':');

export function replyPath(spaceId: string, threadId: string, replyId: string): string {
  return `/spaces/${segment(spaceId)}/thread/${segment(threadId)}/reply/${segment(replyId)}`;
}

/** How many of `total` items to draw now: all of a short list, a growing share of a long one. */
function useProgressive(total: number, enabled: boolean): number {
  const [shown, setShown] = useState(() => (enabled ? Math.min(total, FIRST_BATCH) : total));
  useEffect(() => {
    if (!enabled) return setShown(total);
    if (shown >= total) return;
    const grow = () => setShown((n) => Math.min(total, n + LATER_BATCH));
    if (typeof requestAnimationFrame !== 'function') {
      const timer = setTimeout(grow, 0);
      return () => clearTimeout(timer);
    }
    const frame = requestAnimationFrame(grow);
    return () => cancelAnimationFrame(frame);
  }, [enabled, shown, total]);
  return Math.min(shown, total);
}

export function ReplyTree({
  replies,
  threadId,
  spaceId,
  depth = 0,
  maxVisibleDepth = MAX_VISIBLE_DEPTH,
  focusedReplyId = null,
  expanded = false,
  seal = null,
  onReplySuccess,
}: ReplyTreeProps): ReactNode {
  const blocklist = useBlocklist();
  const visible = replies.filter((reply) => !blocklist.isReplyBlocked(reply.id) && !blocklist.isUserBlocked(reply.author));
  const drawn = useProgressive(visible.length, depth === 0);
  return (
    <ul className={depth === 0 ? 'thread-replies' : 'thread-replies thread-replies-nested'} data-depth={depth}>
      {visible.slice(0, drawn).map((reply) => (
        <ReplyItem
          key={reply.id}
          reply={reply}
          threadId={threadId}
          spaceId={spaceId}
          depth={depth}
          maxVisibleDepth={maxVisibleDepth}
          focusedReplyId={focusedReplyId}
          expanded={expanded}
          seal={seal}
          onReplySuccess={onReplySuccess}
        />
      ))}
    </ul>
  );
}

interface ReplyItemProps {
  reply: Reply;
  threadId: string;
  spaceId: string;
  depth: number;
  maxVisibleDepth: number;
  focusedReplyId: string | null;
  expanded: boolean;
  seal: { passphrase: string | null } | null;
  onReplySuccess(replyId: string): void;
}

/** A reply's text: a sealed one opened with the thread's passphrase, or null while it stays sealed. */
function useReplyText(content: string, seal: { passphrase: string | null } | null): { text: string | null; sealed: boolean } {
  const sealed = seal !== null && isEncrypted(content);
  const passphrase = seal?.passphrase ?? null;
  const [opened, setOpened] = useState<{ content: string; passphrase: string; text: string | null } | null>(null);
  useEffect(() => {
    if (!sealed || !passphrase) return;
    let live = true;
    void decryptContent(content, passphrase, { deriveKey: forumKeyDeriver }).then((text) => {
      if (live) setOpened({ content, passphrase, text });
    });
    return () => {
      live = false;
    };
  }, [content, passphrase, sealed]);
  if (!sealed) return { text: content, sealed };
  return { text: opened && opened.content === content && opened.passphrase === passphrase ? opened.text : null, sealed };
}

const ReplyItem = memo(function ReplyItem({
  reply,
  threadId,
  spaceId,
  depth,
  maxVisibleDepth,
  focusedReplyId,
  expanded,
  seal,
  onReplySuccess,
}: ReplyItemProps): ReactNode {
  const focused = focusedReplyId !== null && reply.id === focusedReplyId;
  const holdsFocus = focusedReplyId !== null && containsReply(reply, focusedReplyId);
  const [collapsed, setCollapsed] = useState(() => depth >= COLLAPSE_FROM_DEPTH && !holdsFocus && !expanded);
  // "Show N more replies" opens the whole branch it counts, not one level of it.
  const [branchOpened, setBranchOpened] = useState(false);
  const [composing, setComposing] = useState(false);
  const [reporting, setReporting] = useState(false);
  const self = useRef<HTMLLIElement>(null);
  const seen = useSeen(self);
  const signed = useNodeSigned();
  const reactions = useReplyReactions(reply.id, seen, signed?.publicKey ?? null);
  const settled = reactions.reactions !== null || reactions.error !== null;
  const body = useReplyText(reply.content, seal);

  // A focus that moves into this branch later (another reply route) opens it.
  useEffect(() => {
    if (holdsFocus) setCollapsed(false);
  }, [holdsFocus]);
  useEffect(() => {
    if (focused) self.current?.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
  }, [focused]);

  const hasChildren = reply.children.length > 0 || (reply.childCount ?? 0) > 0;
  const fetched = fetchedDescendants(reply);
  const total = reply.childCount ?? fetched;
  const author = useAuthorName(reply.author, reply.displayName).displayName;
  const onComposed = useCallback(
    (id: string) => {
      setComposing(false);
      onReplySuccess(id);
    },
    [onReplySuccess],
  );

  const nested = (level: number) => (
    <ReplyTree
      replies={reply.children}
      threadId={threadId}
      spaceId={spaceId}
      depth={level}
      maxVisibleDepth={maxVisibleDepth}
      focusedReplyId={focusedReplyId}
      expanded={expanded || branchOpened}
      seal={seal}
      onReplySuccess={onReplySuccess}
    />
  );
  let children: ReactNode = null;
  if (hasChildren) {
    if (depth >= maxVisibleDepth) {
      // Followed to a reply below this level, the branch goes on as a
      // tree of its own (the reply route focuses, it does not re-root).
      children =
        holdsFocus && reply.children.length > 0 ? (
          <div className="thread-continued">{nested(0)}</div>
        ) : (
          <Link className="thread-continue" to={replyPath(spaceId, threadId, reply.id)}>
            Continue thread ({total} {plural(total)})
          </Link>
        );
    } else if (collapsed) {
      children = (
        <button
          type="button"
          className="thread-expand"
          aria-expanded={false}
          onClick={() => {
            setBranchOpened(true);
            setCollapsed(false);
          }}
        >
          Show {fetched} more {plural(fetched)}
        </button>
      );
    } else {
      children = (
        <div className="thread-children">
          <button
            type="button"
            className="thread-collapse"
            aria-label="Collapse replies"
            aria-expanded={true}
            title="Collapse replies"
            onClick={() => setCollapsed(true)}
          />
          {nested(depth + 1)}
        </div>
      );
    }
  }

  return (
    <li
      ref={self}
      id={`reply-${reply.id}`}
      className={focused ? 'thread-reply thread-reply-focused' : 'thread-reply'}
      data-reply-id={reply.id}
      data-depth={depth}
      data-reactions={settled ? 'shown' : 'pending'}
    >
      <article className="thread-reply-card" aria-label={`Reply by ${author}`}>
        <header className="thread-reply-head">
          <AuthorLine address={reply.author} displayName={reply.displayName} />
          <time className="forum-muted" dateTime={new Date(reply.createdAt * 1000).toISOString()} title={formatDateTime(reply.createdAt)}>
            {formatRelativeTime(reply.createdAt)}
          </time>
          {/* The badge reads after the reactions, so the counts in view come first. */}
          {settled && <SpamBadge contentId={reply.id} />}
        </header>
        {reply.bodyLoading ? (
          <p className="thread-reply-body forum-muted">
            <span aria-hidden="true">⏳</span> Fetching content from network...
          </p>
        ) : body.sealed && body.text === null ? (
          <p className="thread-reply-body forum-muted">
            <EncryptedBadge /> Unlock the thread to read this reply.
          </p>
        ) : (
          <p className="thread-reply-body">
            {body.sealed && (
              <>
                <DecryptedBadge />{' '}
              </>
            )}
            {linkify(body.text ?? '')}
          </p>
        )}
        <ReplyActions
          reply={reply}
          author={author}
          signed={signed}
          reactions={reactions}
          composing={composing}
          onCompose={() => setComposing(true)}
          onReport={() => setReporting(true)}
          threadId={threadId}
          spaceId={spaceId}
        />
        {composing && (
          <div className="thread-nested-composer">
            <ReplyComposer
              threadId={threadId}
              parentId={reply.id}
              passphrase={seal?.passphrase}
              onSuccess={onComposed}
              onCancel={() => setComposing(false)}
            />
          </div>
        )}
      </article>
      {children}
      {reporting && <ReportModal contentId={reply.id} identity={signed} onClose={() => setReporting(false)} />}
    </li>
  );
});

/** The author's name linking to the profile, marked when it is the user's own, and the message button. */
export function AuthorLine({ address, displayName }: { address: string; displayName?: string }): ReactNode {
  const name = useAuthorName(address, displayName);
  const own = useIsOwn()(address);
  return (
    <span className="thread-author">
      <Link to={`/profile/${encodeURIComponent(address)}`} className="thread-author-link">
        <AuthorLabel id={address} name={name} own={own} />
      </Link>
      {!own && (
        <StartDMButton recipientPk={address} recipientName={name.isResolved ? name.displayName : undefined} variant="ghost" size="sm" compact />
      )}
    </span>
  );
}

interface ReplyActionsProps {
  reply: Reply;
  author: string;
  signed: Signed | null;
  reactions: ReturnType<typeof useReplyReactions>;
  composing: boolean;
  onCompose(): void;
  onReport(): void;
  threadId: string;
  spaceId: string;
}

function ReplyActions({ reply, author, signed, reactions, composing, onCompose, onReport, threadId, spaceId }: ReplyActionsProps): ReactNode {
  const { contribute, contributing } = useReactionContribution();
  const sponsorship = useSponsorship();
  const [picking, setPicking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { copied, copy } = useCopyFeedback('[ReplyTree] copying the link failed');

  const react = async (type: ReactionType) => {
    setPicking(false);
    setError(null);
    if (!signed?.publicKey) {
      setError(IDENTITY_FIRST_TEXT);
      return;
    }
    if (sponsorship.isSponsored === false) {
      setError(SPONSOR_FIRST_TEXT);
      return;
    }
    try {
      const result = await contribute(reply.id, signed.publicKey, signed.signer, REACTION_CODES[type]);
      // A signer that gives nothing is the one failure the user can act on.
      if (!result.success && result.error) setError(result.error);
      reactions.refetch();
    } catch (e) {
      setError(errorMessage(e, 'Failed to react'));
    }
  };


  const tallies = (reactions.reactions?.reactions ?? []).filter((tally) => tally.count > 0);
  const given = reactions.reactions?.userReactions ?? [];
  return (
    <div className="thread-reply-actions">
      <button type="button" className="kv-icon-button" aria-label={`Reply to ${author}`} disabled={composing} onClick={onCompose}>
        Reply
      </button>
      {tallies.map((tally) => {
        const type = typeOfCode(tally.reactionType);
        return (
          <ReactionChip
            key={tally.reactionType}
            className="kv-count thread-chip"
            emoji={emojiOfCode(tally.reactionType)}
            count={tally.count}
            own={given.includes(tally.reactionType)}
            onReact={type && signed?.publicKey ? () => void react(type) : undefined}
            disabled={contributing}
          />
        );
      })}
      <span className="thread-picker-holder">
        <button
          type="button"
          className="kv-icon-button"
          aria-label={contributing ? 'Reacting...' : 'Add a reaction'}
          aria-haspopup="menu"
          aria-expanded={picking}
          // Its tooltip would cover the picker's first reaction once it is open.
          title={picking ? undefined : 'React'}
          disabled={contributing || !signed?.publicKey}
          onClick={() => setPicking((open) => !open)}
        >
          {contributing ? '⏳' : '😀'}
        </button>
        {picking && <ReplyPicker onPick={(type) => void react(type)} onClose={() => setPicking(false)} />}
      </span>
      <button type="button" className="kv-icon-button" aria-label="Copy link to this reply" title="Copy link" onClick={() => void copy(window.location.origin + replyPath(spaceId, threadId, reply.id))}>
        {copied ? 'Copied!' : 'Link'}
      </button>
      <BlockButton id={reply.id} type="reply" authorId={reply.author} />
      <button type="button" className="kv-icon-button" aria-label="Report this reply" title="Report this content" onClick={onReport}>
        Report
      </button>
      {error && (
        <span className="kv-error-text thread-reply-error" role="alert">
          {error}
        </span>
      )}
    </div>
  );
}

function ReplyPicker({ onPick, onClose }: { onPick(type: ReactionType): void; onClose(): void }): ReactNode {
  const items = useRef<(HTMLButtonElement | null)[]>([]);
  const menu = useRef<HTMLSpanElement>(null);
  useKeepInWindow(menu, true);
  useEffect(() => items.current[0]?.focus(), []);
  const onKeyDown = (event: KeyboardEvent, index: number) => {
    if (event.key === 'Escape') onClose();
    const next = pickerStep(event.key, index, REPLY_PICKER_REACTIONS.length);
    if (next !== null) {
      event.preventDefault();
      items.current[next]?.focus();
    }
  };
  return (
    <span ref={menu} className="kv-menu thread-picker" role="menu">
      {REPLY_PICKER_REACTIONS.map((type, i) => (
        <button
          key={type}
          ref={(el) => {
            items.current[i] = el;
          }}
          type="button"
          role="menuitem"
          aria-label={REACTION_LABELS[type]}
          title={REACTION_LABELS[type]}
          onKeyDown={(e) => onKeyDown(e, i)}
          onClick={() => onPick(type)}
        >
          {REACTION_EMOJIS[type]}
        </button>
      ))}
    </span>
  );
}
