// One message of the stream: the avatar that opens its author's card (or,
// under the same author, the compact time), the author's name and the full
// time, the linked text cut at a length with its toggle, its images, its
// reactions and the actions toolbar shown while pointer or focus is on it.
import {
  AvatarFace,
  BlockButton,
  ReasonReportModal,
  AnchoredProfileCard,
  type CompactUserProfile,
  ImageGallery,
  linkify,
  useAvatarImage,
  useBlocklist,
  useUserProfile,
} from 'korvalent-frontend';
import { useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

import { DmSync } from './dm/DmSync';
import { MessageReactions, MessageToolbar } from './MessageReactions';
import { useMessageActions } from './messageActions';
import type { Message } from '../lib/messages';
import { authorColor, authorName, collapsed, compactTime, fullTime } from '../lib/messageView';

export interface MessageItemProps {
  message: Message;
  /** A follow-up of the same author: no head of its own. */
  compact: boolean;
  /** The text to show, where it differs from the stored one (a private server's opened text). */
  text?: string;
  /** Reacting to a message; without it no reactions are shown. */
  onReact?(messageId: string, emoji: string): Promise<boolean>;
}

const noDm = async () => null;

export function MessageItem({ message: m, compact, text = m.content, onReact }: MessageItemProps): ReactNode {
  const actions = useMessageActions();
  const { profile } = useUserProfile<CompactUserProfile>(m.authorId === 'unknown' ? null : m.authorId);
  const picture = useAvatarImage(compact ? null : profile?.info?.avatarUrl);
  const blocklist = useBlocklist();
  const name = authorName(m.authorId, profile?.info?.displayName, m.authorName);
  const color = authorColor(m.authorId);
  const own = actions.ownIds.some((id) => id.toLowerCase() === m.authorId.toLowerCase());
  const [expanded, setExpanded] = useState(false);
  const [card, setCard] = useState(false);
  const [reporting, setReporting] = useState(false);
  const [picking, setPicking] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const body = collapsed(text.replace(/\s+$/, ''), expanded);
  const settled = m.status === 'sent' && !m.pendingId;
  const profileLabel = `View ${name}'s profile`;
  const tools = (
    <>
      {actions.onReply && (
        <button type="button" className="kv-icon-button" aria-label="Reply to message" title="Reply" onClick={() => actions.onReply!(m)}>
          ↩
        </button>
      )}
      {!own && (
        <>
          <BlockButton id={m.id} type="message" authorId={m.authorId} />
          {actions.onReport && (
            <button type="button" className="kv-icon-button" aria-label="Report message" title="Report" onClick={() => setReporting(true)}>
              ⚑
            </button>
          )}
        </>
      )}
    </>
  );

  return (
    <article
      className={`chat-message${compact ? ' compact' : ''}${m.isPinned ? ' pinned' : ''} status-${m.status}`}
      data-message-id={m.id}
      tabIndex={0}
      aria-label={`Message from ${name}`}
      onMouseLeave={() => setPicking(false)}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setPicking(false);
      }}
    >
      <div className="chat-gutter">
        {compact ? (
          <time className="kv-hint chat-compact-time" dateTime={new Date(m.createdAt * 1000).toISOString()}>
            {compactTime(m.createdAt)}
          </time>
        ) : (
          <button ref={anchor} type="button" className="chat-avatar-button" aria-label={profileLabel} onClick={() => setCard(true)}>
            <AvatarFace id={m.authorId} displayName={name} imageUrl={picture} size="sm" color={color} />
          </button>
        )}
      </div>
      {!compact && (
        <div className="chat-message-head">
          <button type="button" className="chat-author" style={{ color }} onClick={() => setCard(true)}>
            {name}
          </button>
          <time className="kv-hint" dateTime={new Date(m.createdAt * 1000).toISOString()}>
            {fullTime(m.createdAt)}
          </time>
          {m.isPinned && <span className="kv-chip chat-pinned">📌 Pinned</span>}
        </div>
      )}
      {body.text && <div className="chat-message-text">{linkify(body.text)}</div>}
      {body.cut && (
        <button type="button" className="chat-link" onClick={() => setExpanded((e) => !e)}>
          {expanded ? 'Show less' : 'Show more'}
        </button>
      )}
      {m.mediaRefs && m.mediaRefs.length > 0 && (
        <div className="chat-message-images">
          <ImageGallery mediaRefs={m.mediaRefs} getMediaUrl={actions.getMediaUrl} />
        </div>
      )}
      {m.status === 'sending' && <span className="kv-hint">Sending...</span>}
      {m.status === 'failed' && (
        <div className="chat-failed" role="group" aria-label="Message not sent">
          <span className="kv-error-text">Failed to send</span>
          {actions.onRetry && (
            <button type="button" className="kv-button chat-failed-retry" onClick={() => actions.onRetry!(m)}>
              Retry
            </button>
          )}
          {actions.onDiscard && (
            <button type="button" className="kv-button" onClick={() => actions.onDiscard!(m)}>
              Delete
            </button>
          )}
        </div>
      )}
      {settled && (onReact ? <MessageReactions messageId={m.id} onReact={onReact} tools={tools} picking={picking} onPicking={setPicking} /> : <MessageToolbar>{tools}</MessageToolbar>)}
      {/* The stream's rows are moved by transforms, which would hold a fixed dialog inside the row. */}
      {card && <DmSync />}
      {card &&
        createPortal(
        <AnchoredProfileCard
          userId={m.authorId}
          displayName={name}
          anchorElement={anchor.current}
          onClose={() => setCard(false)}
          ownIds={actions.ownIds}
          isSponsored={actions.isSponsored}
          startDm={actions.startDm ?? noDm}
          openDm={actions.openDm ?? (() => {})}
          isBlocked={blocklist.isUserBlocked(m.authorId)}
          toggleBlock={() =>
            blocklist.isUserBlocked(m.authorId) ? blocklist.unblock(m.authorId, 'user') : blocklist.block(m.authorId, 'user')
          }
        />,
        document.body,
      )}
      {reporting &&
        actions.onReport &&
        createPortal(
          <ReasonReportModal contentId={m.id} onClose={() => setReporting(false)} onSubmit={(_, reason) => actions.onReport!(m, reason)} />,
          document.body,
        )}
    </article>
  );
}
