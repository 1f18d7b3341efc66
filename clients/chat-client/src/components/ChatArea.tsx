// The open channel: its header with the message search, the grouped stream
// without blocked authors or messages, and the place of the composer.
import { useBlocklist } from 'korvalent-frontend';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { channelDisplayName } from '../lib/channels';
import { MessageItem } from './MessageItem';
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

export function ChatArea({ channel, messages, loading, textOf = (m) => m.content, replyTo, onCancelReply, composer, onReact }: ChatAreaProps): ReactNode {
  const { isUserBlocked, isMessageBlocked } = useBlocklist();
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
          renderMessage={(m, first) => <MessageItem message={m} compact={!first} onReact={onReact} />}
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
