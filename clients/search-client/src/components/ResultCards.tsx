// One card per result type, the query's words marked in its text and links
// into the hand-over routes. Private content shows a placeholder, never its
// ciphertext.
import { BlockButton, Icon, LabelledDecayBadge, SponsoredBadge, useNodeModeIdentity, type BlockType, type SearchResult } from 'korvalent-frontend';
import { useBlockNotice } from './BlockNotice.tsx';
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { resultLinks } from '../lib/handover.ts';
import {
  avatarColor,
  avatarInitials,
  formatCount,
  highlightToReactParts,
  isEncryptedContent,
  relativeTime,
  shortId,
} from '../lib/highlight.ts';

export interface Marks {
  terms: readonly string[];
  phrases: readonly string[];
}

type Of<T extends SearchResult['type']> = Extract<SearchResult, { type: T }>;

const SNIPPET_LENGTH = 200;
const PRIVATE_TEXT = 'This content is in a private space.';

export function Highlighted({ text, marks }: { text: string; marks: Marks }): ReactNode {
  return highlightToReactParts(text, marks.terms, marks.phrases).map((part, i) =>
    part.isHighlighted ? (
      <mark key={i} className="search-mark">
        {part.text}
      </mark>
    ) : (
      <span key={i}>{part.text}</span>
    ),
  );
}

export function EncryptedBadge(): ReactNode {
  return (
    <span className="kv-badge search-encrypted" title="This content is encrypted">
      <Icon name="lock" size={12} />
      Encrypted
    </span>
  );
}

/** The block button on this identity's list (one list per node identity inside the shell). */
function Block({ id, type, authorId }: { id: string; type: BlockType; authorId?: string }): ReactNode {
  const { nodeAddress } = useNodeModeIdentity();
  const notice = useBlockNotice();
  return <BlockButton id={id} type={type} authorId={authorId} nodeAddress={nodeAddress} onChange={notice} />;
}

function Badge({ kind }: { kind: string }): ReactNode {
  return <span className={`search-kind search-kind-${kind.toLowerCase()}`}>{kind}</span>;
}

/** A result's time in unix seconds, or null when the record's is no instant a date can hold. */
export function resultTime(createdAt: unknown): number | null {
  if (typeof createdAt !== 'number' || !Number.isFinite(createdAt)) return null;
  return Number.isNaN(new Date(createdAt * 1000).getTime()) ? null : createdAt;
}

/** The relative time; a card whose record holds no readable time shows none. */
function When({ createdAt }: { createdAt: unknown }): ReactNode {
  const at = resultTime(createdAt);
  if (at === null) return null;
  return (
    <>
      <span aria-hidden="true">-</span>
      <time dateTime={new Date(at * 1000).toISOString()}>{relativeTime(at)}</time>
    </>
  );
}

function Decay({ createdAt }: { createdAt: unknown }): ReactNode {
  const at = resultTime(createdAt);
  return at === null ? null : <LabelledDecayBadge createdAt={at} />;
}

function Id({ id, name }: { id: string; name?: string }): ReactNode {
  return <span title={id}>{name || shortId(id)}</span>;
}

function Snippet({ body, highlight, marks }: { body: string; highlight?: string; marks: Marks }): ReactNode {
  if (isEncryptedContent(body)) return <p className="search-snippet search-private">{PRIVATE_TEXT}</p>;
  const text = highlight || body.slice(0, SNIPPET_LENGTH);
  return (
    <p className="search-snippet">
      <Highlighted text={text} marks={marks} />
      {body.length > SNIPPET_LENGTH ? '...' : null}
    </p>
  );
}

function Stat({ title, children }: { title: string; children: ReactNode }): ReactNode {
  return (
    <span className="search-stat" title={title}>
      {children}
    </span>
  );
}

export function ThreadResult({ result, marks }: { result: Of<'thread'>; marks: Marks }): ReactNode {
  const d = result.data;
  // The node's record holds the text without its title: it is shown as given.
  const body = d.body ?? '';
  const titleEncrypted = isEncryptedContent(d.title);
  const bodyEncrypted = isEncryptedContent(body);
  return (
    <article className="kv-card search-card">
      <div className="search-card-badges">
        <Badge kind="THREAD" />
        {titleEncrypted || bodyEncrypted ? <EncryptedBadge /> : null}
        <SponsoredBadge data={d} />
      </div>
      <h3 className="search-card-title">
        <Link to={resultLinks.thread(d.contentId, d.spaceId)}>
          {titleEncrypted ? 'Encrypted content' : <Highlighted text={result.highlights.title || d.title || 'Untitled'} marks={marks} />}
        </Link>
      </h3>
      <div className="search-meta">
        <Id id={d.spaceId} name={d.spaceName} />
        <span aria-hidden="true">-</span>
        <Id id={d.authorId} name={d.authorName} />
        <When createdAt={d.createdAt} />
      </div>
      <Snippet body={body} highlight={result.highlights.content} marks={marks} />
      <div className="search-stats">
        <Stat title="Replies">💬 {formatCount(d.replyCount ?? 0)}</Stat>
        <Stat title="Reactions">❤ {formatCount(d.reactionCount ?? 0)}</Stat>
        {d.hasMedia ? <Stat title="Has media">🖼</Stat> : null}
        <Decay createdAt={d.createdAt} />
        <span className="search-push" />
        <Block id={d.contentId} type="post" authorId={d.authorId} />
      </div>
    </article>
  );
}

export function ReplyResult({ result, marks }: { result: Of<'reply'>; marks: Marks }): ReactNode {
  const d = result.data;
  return (
    <article className="kv-card search-card">
      <div className="search-card-badges">
        <Badge kind="REPLY" />
        {isEncryptedContent(d.body) ? <EncryptedBadge /> : null}
        <SponsoredBadge data={d} />
        {d.threadTitle !== undefined ? (
          <span className="search-in">
            in{' '}
            <Link to={resultLinks.thread(d.threadId, d.spaceId)}>
              &quot;{isEncryptedContent(d.threadTitle) ? 'Encrypted content' : d.threadTitle}&quot;
            </Link>
          </span>
        ) : null}
      </div>
      <div className="search-meta">
        <Id id={d.authorId} name={d.authorName} />
        <When createdAt={d.createdAt} />
      </div>
      <Snippet body={d.body ?? ''} highlight={result.highlights.content} marks={marks} />
      <div className="search-stats">
        <Stat title="Reactions">❤ {formatCount(d.reactionCount ?? 0)}</Stat>
        <Decay createdAt={d.createdAt} />
        <Link className="search-view-thread" to={resultLinks.reply(d.threadId, d.spaceId, d.contentId)}>
          View in thread
        </Link>
        <span className="search-push" />
        <Block id={d.contentId} type="reply" authorId={d.authorId} />
      </div>
    </article>
  );
}

export function SpaceResult({ result, marks }: { result: Of<'space'>; marks: Marks }): ReactNode {
  const d = result.data;
  const link = resultLinks.space(d.spaceId);
  return (
    <article className="kv-card search-card">
      <div className="search-card-badges">
        <Badge kind="SPACE" />
      </div>
      <h3 className="search-card-title">
        <Link to={link}>
          <Highlighted text={result.highlights.name || d.name || shortId(d.spaceId)} marks={marks} />
        </Link>
      </h3>
      <div className="search-meta">
        <Id id={d.spaceId} />
      </div>
      {d.description ? (
        <p className="search-snippet">
          <Highlighted text={result.highlights.content || d.description} marks={marks} />
        </p>
      ) : null}
      <div className="search-stats">
        <Stat title="Threads">{formatCount(d.threadCount ?? 0)} threads</Stat>
        <Stat title="Members">{formatCount(d.memberCount ?? 0)} members</Stat>
        {d.isActive ? (
          <span className="search-active">
            <span className="kv-dot" /> Active
          </span>
        ) : null}
        <span className="search-push" />
        <Link className="kv-button" to={link}>
          View Space
        </Link>
        <Block id={d.spaceId} type="space" />
      </div>
    </article>
  );
}

export function UserResult({ result, marks }: { result: Of<'user'>; marks: Marks }): ReactNode {
  const d = result.data;
  const link = resultLinks.user(d.identityId);
  return (
    <article className="kv-card search-card search-user">
      <div className="search-card-badges">
        <Badge kind="USER" />
      </div>
      <div className="search-user-row">
        <span className="search-avatar" style={{ background: avatarColor(d.identityId) }} aria-hidden="true">
          {avatarInitials(d.identityId)}
        </span>
        <div className="search-user-text">
          <h3 className="search-card-title">
            <Link to={link}>
              {d.displayName ? <Highlighted text={result.highlights.name || d.displayName} marks={marks} /> : shortId(d.identityId)}
            </Link>
            {d.isVerified ? (
              <span className="search-verified" title="Verified">
                ✓
              </span>
            ) : null}
          </h3>
          <div className="search-meta">
            <Id id={d.identityId} />
          </div>
        </div>
      </div>
      {d.bio ? (
        <p className="search-snippet">
          <Highlighted text={result.highlights.content || d.bio} marks={marks} />
        </p>
      ) : null}
      <div className="search-stats">
        <Stat title="Posts">{formatCount(d.postCount ?? 0)} posts</Stat>
        <Stat title="Replies">{formatCount(d.replyCount ?? 0)} replies</Stat>
        <Stat title="Reactions received">❤ {formatCount(d.reactionsReceived ?? 0)}</Stat>
        <span className="search-push" />
        <Link className="kv-button" to={link}>
          View Profile
        </Link>
        <Block id={d.identityId} type="user" />
      </div>
    </article>
  );
}

export function ResultCard({ result, marks }: { result: SearchResult; marks: Marks }): ReactNode {
  switch (result.type) {
    case 'thread':
      return <ThreadResult result={result} marks={marks} />;
    case 'reply':
      return <ReplyResult result={result} marks={marks} />;
    case 'space':
      return <SpaceResult result={result} marks={marks} />;
    case 'user':
      return <UserResult result={result} marks={marks} />;
    default:
      return null;
  }
}
