// A message's reactions: one badge per emoji with its count, pressed when
// the user gave it, the item's actions toolbar that opens the picker of the
// eight the node knows, and that picker. The counts are read again after the
// user reacts (the node counts pending ones).
import type { ReactNode } from 'react';

export interface MessageReactionsProps {
  messageId: string;
  onReact(messageId: string, emoji: string): Promise<boolean>;
  /** The item's other actions, after the reaction button. */
  tools?: ReactNode;
  /** The picker's state, held by the item so that leaving the item closes it. */
  picking: boolean;
  onPicking(open: boolean): void;
}

import { useMessageReactions } from '../hooks/useMessageReactions';
import { DEFAULT_REACTIONS } from '../lib/reactions';

export function MessageReactions({ messageId, onReact, tools, picking, onPicking: setPicking }: MessageReactionsProps): ReactNode {
  const { counts, reread } = useMessageReactions(messageId);

  const react = async (emoji: string) => {
    setPicking(false);
    await onReact(messageId, emoji);
    reread();
  };

  const shown = counts?.reactions.filter((r) => r.count > 0) ?? [];
  return (
    <>
      {shown.length > 0 && (
        <div className="chat-reactions">
          {shown.map((r) => {
            const mine = counts?.userReactions?.includes(r.reactionType) ?? false;
            return (
              <button
                key={r.reactionType}
                type="button"
                className={`chat-reaction${mine ? ' mine' : ''}`}
                aria-pressed={mine}
                aria-label={`${r.emoji} reaction, ${r.count} ${r.count === 1 ? 'person' : 'people'}${mine ? ', you reacted' : ''}`}
                onClick={() => void react(r.emoji)}
              >
                {r.emoji} <span>{r.count}</span>
              </button>
            );
          })}
          <button type="button" className="chat-reaction chat-reaction-more" aria-label="Add Reaction" aria-expanded={picking} onClick={() => setPicking(!picking)}>
            ☺+
          </button>
        </div>
      )}
      <MessageToolbar open={picking}>
        <button type="button" className="kv-icon-button" aria-label="Add reaction" title="Add reaction" aria-expanded={picking} onClick={() => setPicking(!picking)}>
          ☺
        </button>
        {tools}
      </MessageToolbar>
      {picking && (
        <div className="chat-reaction-picker" role="menu">
          {DEFAULT_REACTIONS.map((emoji) => (
            <button key={emoji} type="button" role="menuitem" className="kv-icon-button" aria-label={`React with ${emoji}`} onClick={() => void react(emoji)}>
              {emoji}
            </button>
          ))}
        </div>
      )}
    </>
  );
}

/** The actions over an item's corner; kept shown while its picker is open. */
export function MessageToolbar({ open = false, children }: { open?: boolean; children?: ReactNode }): ReactNode {
  return (
    <div className={`chat-toolbar${open ? ' open' : ''}`} role="toolbar" aria-label="Message actions">
      {children}
    </div>
  );
}
