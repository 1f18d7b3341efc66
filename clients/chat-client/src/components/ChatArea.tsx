// The open channel: its header with the message search, the grouped stream
// without blocked authors or messages, and the place of the composer.
import { ChatUserAvatar, chatShortId, linkify, useBlocklist, useUserProfile } from 'korvalent-frontend';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { channelDisplayName } from '../lib/channels';
import { MessageReactions } from './MessageReactions';
import { searchMessages, type Message } from '../lib/messages';
import { MessageList } from './MessageList';

export interface ChatAreaProps {
  channel: { id: string; name: string };
  messages: readonly Message[];
  loading: boolean;
  /** The text shown for a message (a private server's opened text). */
  textOf?(message: Message): string;
  userKey: string | null;
  replyTo?: Message | null;
  onCancelReply?(): void;
  /** Where the composer goes. */
  composer?: ReactNode;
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

export function ChatArea({ channel, messages, loading, textOf = (m) => m.content, replyTo, onCancelReply, composer, onReact }: ChatAreaProps): ReactNode {
  const { isUserBlocked, isMessageBlocked } = useBlocklist('chat');
  const [query, setQuery] = useState('');
  const search = useRef<HTMLInputElement>(null);
  const name = channelDisplayName(channel.name);

  const visible = useMemo(() => messages.filter((m) => !isUserBlocked(m.authorId) && !isMessageBlocked(m.id)), [messages, isUserBlocked, isMessageBlocked]);
  const shown = useMemo(() => searchMessages(visible.map((m) => ({ ...m, content: textOf(m) })), query), [visible, query, textOf]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        search.current?.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <section className="chat-area" aria-label={`#${name}`}>
      <header className="chat-area-head">
        <h1>
          <span className="chat-hash" aria-hidden="true">
            #
          </span>
          {name}
        </h1>
        <div className="chat-search">
          <input
            ref={search}
            className="kv-input"
            placeholder="Search..."
            aria-label="Search messages"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape' && query) {
                setQuery('');
                search.current?.blur();
              }
            }}
          />
          {query && (
            <button type="button" className="kv-icon-button" aria-label="Clear search" onClick={() => setQuery('')}>
              ✕
            </button>
          )}
        </div>
        <a href="#chat-composer" className="chat-skip-link">
          Skip to message input
        </a>
      </header>
      {query && (
        <p className="chat-search-status">
          {shown.length === 0 ? 'No messages found' : `${shown.length} message${shown.length === 1 ? '' : 's'} found`}{' '}
          <button type="button" className="chat-link" onClick={() => setQuery('')}>
            Clear search
          </button>
        </p>
      )}
      {loading ? (
        <div className="chat-messages chat-placeholder">
          <span className="kv-spinner" aria-hidden="true" />
          <p>Loading messages...</p>
        </div>
      ) : messages.length === 0 ? (
        <div className="chat-messages">
          <div className="chat-placeholder chat-welcome">
            <h2>{`Welcome to #${name}!`}</h2>
            <p className="kv-muted">{`This is the start of the #${name} channel.`}</p>
          </div>
        </div>
      ) : (
        <MessageList
          messages={shown}
          restartKey={query}
          renderMessage={(m, first) => (
            <article
              className={`chat-message${first ? '' : ' compact'}${m.isPinned ? ' pinned' : ''} status-${m.status}`}
              data-message-id={m.id}
            >
              {first && (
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
          )}
        />
      )}
      {replyTo && (
        <div className="chat-reply-bar">
          <span>Replying to message</span>
          <button type="button" className="kv-button" aria-label="Cancel reply" onClick={onCancelReply}>
            Cancel
          </button>
        </div>
      )}
      {composer}
    </section>
  );
}
