// One message of the stream: its author and time at the head of a group, its
// text, its sending state and its reactions.
import { ChatUserAvatar, chatShortId, linkify, useUserProfile } from 'korvalent-frontend';
import type { ReactNode } from 'react';

import { MessageReactions } from './MessageReactions';
import type { Message } from '../lib/messages';

export interface MessageItemProps {
  message: Message;
  /** A follow-up of the same author: no head of its own. */
  compact: boolean;
  /** Reacting to a message; without it no reactions are shown. */
  onReact?(messageId: string, emoji: string): Promise<boolean>;
}

/** The author's profile name, else the name the node gave the message, else a short key. */
function Author({ id, given }: { id: string; given?: string }): ReactNode {
  const { profile } = useUserProfile(id === 'unknown' ? null : id, 'chat');
  const name = profile?.info?.displayName || given || chatShortId(id);
  return (
    <>
      <ChatUserAvatar userId={id} displayName={name} size="sm" />
      <span className="chat-author">{name}</span>
    </>
  );
}

function time(seconds: number): string {
  return new Date(seconds * 1000).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}

export function MessageItem({ message: m, compact, onReact }: MessageItemProps): ReactNode {
  return (
    <article className={`chat-message${compact ? ' compact' : ''}${m.isPinned ? ' pinned' : ''} status-${m.status}`} data-message-id={m.id}>
      {!compact && (
        <div className="chat-message-head">
          <Author id={m.authorId} given={m.authorName} />
          <time className="kv-hint" dateTime={new Date(m.createdAt * 1000).toISOString()}>
            {time(m.createdAt)}
          </time>
          {m.isPinned && <span className="kv-chip chat-pinned">📌 Pinned</span>}
        </div>
      )}
      <div className="chat-message-text">{linkify(m.content.replace(/\s+$/, ''))}</div>
      {m.status === 'sending' && <span className="kv-hint">Sending…</span>}
      {m.status === 'failed' && <span className="kv-error-text">Failed to send</span>}
      {onReact && m.status === 'sent' && !m.pendingId && <MessageReactions messageId={m.id} onReact={onReact} />}
    </article>
  );
}
