// The composer under the open channel: a text area that grows with its
// text, Enter to send and Shift+Enter for a new line. The page's callback
// never fails towards it; the message's fate shows on its entry.
import { useEffect, useRef, useState, type ReactNode } from 'react';

export const MAX_COMPOSER_PX = 200;

export interface ChatMessageInputProps {
  channelName: string;
  onSend(text: string): Promise<void>;
  disabled?: boolean;
  sending?: boolean;
}

export function ChatMessageInput({ channelName, onSend, disabled = false, sending = false }: ChatMessageInputProps): ReactNode {
  const [text, setText] = useState('');
  const field = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    const el = field.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, MAX_COMPOSER_PX)}px`;
  }, [text]);

  const canSend = text.trim().length > 0 && !disabled && !sending;
  const send = async () => {
    if (!canSend) return;
    await onSend(text.trim());
    setText('');
  };

  return (
    <form
      id="chat-composer"
      className="chat-composer"
      onSubmit={(e) => {
        e.preventDefault();
        void send();
      }}
    >
      <textarea
        ref={field}
        className="kv-input chat-composer-field"
        rows={1}
        placeholder={`Message #${channelName}`}
        aria-label={`Message input for ${channelName}`}
        value={text}
        disabled={disabled}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== 'Enter' || e.shiftKey || e.nativeEvent.isComposing) return;
          e.preventDefault();
          void send();
        }}
      />
      {sending ? (
        <span className="kv-spinner chat-composer-spinner" role="status" aria-label="Sending" />
      ) : (
        canSend && (
          <button type="submit" className="kv-button kv-button-primary chat-composer-send" aria-label="Send message">
            Send
          </button>
        )
      )}
    </form>
  );
}
