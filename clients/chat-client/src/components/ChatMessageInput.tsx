// The composer under the open channel: a text area that grows with its
// text, Enter to send and Shift+Enter for a new line, and up to four images
// shown as previews until sent or removed. The page's callback never fails
// towards it; the message's fate shows on its entry, and a send the page
// refused before any entry (it answers false) leaves the text in place.
// What is typed is kept per channel for the page's life, so a composer that
// is drawn anew (the channel's view loading again) or left for another
// channel and back shows it still.
import { Icon, useNodeDown } from 'korvalent-frontend';
import { useEffect, useRef, useState, type ReactNode } from 'react';

import { channelDisplayName } from '../lib/channels';

export const MAX_COMPOSER_PX = 200;
export const MAX_ATTACHMENTS = 4;
/** The composer's own cap; the upload compresses what the node would not take. */
export const MAX_ATTACHMENT_BYTES = 10 * 1024 * 1024;
export const NOT_AN_IMAGE = 'Only image files are supported';
export const TOO_LARGE = `File too large (max ${MAX_ATTACHMENT_BYTES / (1024 * 1024)}MB)`;
export const TOO_MANY = `Maximum ${MAX_ATTACHMENTS} attachments allowed`;
export const SENDING_PAUSED = 'Sending is paused: the node cannot be reached.';

export interface ChatMessageInputProps {
  channelName: string;
  /** False: refused before anything was sent, the text and images stay. */
  onSend(text: string, files?: File[]): Promise<boolean | void>;
  disabled?: boolean;
  sending?: boolean;
  /** Why images cannot go here; the attach button is then disabled and says so. */
  attachRefusal?: string | null;
  /** The channel the text is typed for: its unsent text outlives the composer. */
  draftKey?: string;
}

// The unsent text of each channel, in this page's memory only.
const drafts = new Map<string, string>();

interface Attachment {
  id: string;
  file: File;
  preview: string;
}

/** The files of a selection that may join `pending`, and the last error of the selection. */
export function acceptFiles(chosen: readonly File[], pending: number): { accepted: File[]; error: string | null } {
  const room = Math.max(0, MAX_ATTACHMENTS - pending);
  const accepted: File[] = [];
  let error: string | null = null;
  for (const file of chosen.slice(0, room)) {
    if (!file.type.startsWith('image/')) error = NOT_AN_IMAGE;
    else if (file.size > MAX_ATTACHMENT_BYTES) error = TOO_LARGE;
    else accepted.push(file);
  }
  if (chosen.length > room) error = TOO_MANY;
  return { accepted, error };
}

const objectUrl = (file: File) => (typeof URL.createObjectURL === 'function' ? URL.createObjectURL(file) : '');
const release = (url: string) => url && typeof URL.revokeObjectURL === 'function' && URL.revokeObjectURL(url);

export function ChatMessageInput({ channelName, onSend, disabled = false, sending = false, attachRefusal = null, draftKey }: ChatMessageInputProps): ReactNode {
  const [text, setTextState] = useState(() => (draftKey ? (drafts.get(draftKey) ?? '') : ''));
  const setText = (value: string) => {
    setTextState(value);
    if (!draftKey) return;
    if (value) drafts.set(draftKey, value);
    else drafts.delete(draftKey);
  };
  const currentKey = useRef(draftKey);
  currentKey.current = draftKey;
  // Another channel's composer shows that channel's text.
  const [shownKey, setShownKey] = useState(draftKey);
  if (shownKey !== draftKey) {
    setShownKey(draftKey);
    setTextState(draftKey ? (drafts.get(draftKey) ?? '') : '');
  }
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  const shown = useRef<Attachment[]>([]);
  shown.current = attachments;

  useEffect(() => {
    const el = field.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, MAX_COMPOSER_PX)}px`;
  }, [text]);
  // Previews still shown when the composer goes are released with it.
  useEffect(() => () => shown.current.forEach((a) => release(a.preview)), []);

  const label = `Message #${channelDisplayName(channelName)}`;
  // A node that cannot be reached pauses sending; what is typed stays.
  const nodeDown = useNodeDown();
  const canSend = (text.trim().length > 0 || attachments.length > 0) && !disabled && !sending && !nodeDown;
  const send = async () => {
    if (!canSend) return;
    const files = attachments.map((a) => a.file);
    const sentKey = draftKey;
    const taken = await (files.length > 0 ? onSend(text.trim(), files) : onSend(text.trim()));
    if (taken === false) return;
    if (sentKey) drafts.delete(sentKey);
    // The composer may show another channel by now: its text stays.
    if (currentKey.current === sentKey) setTextState('');
    attachments.forEach((a) => release(a.preview));
    setAttachments([]);
  };

  const choose = (list: FileList | null) => {
    setError(null);
    const stamp = Date.now();
    const { accepted, error: refused } = acceptFiles(Array.from(list ?? []), attachments.length);
    setError(refused);
    if (accepted.length > 0) {
      setAttachments((prev) => [...prev, ...accepted.map((file, i) => ({ id: `${stamp}-${i}`, file, preview: objectUrl(file) }))]);
    }
  };

  const remove = (id: string) =>
    setAttachments((prev) => {
      const gone = prev.find((a) => a.id === id);
      if (gone) release(gone.preview);
      return prev.filter((a) => a.id !== id);
    });

  return (
    <form
      id="chat-composer"
      className="chat-composer"
      onSubmit={(e) => {
        e.preventDefault();
        void send();
      }}
    >
      {nodeDown && (
        <p className="kv-error-text chat-composer-error" role="status">
          {SENDING_PAUSED}
        </p>
      )}
      {(attachments.length > 0 || error) && (
        <div className="chat-composer-extra">
          {attachments.length > 0 && (
            <ul className="chat-attachments" aria-label="Attachments">
              {attachments.map((a) => (
                <li key={a.id} className="chat-attachment">
                  {a.preview ? <img src={a.preview} alt={a.file.name} /> : <span className="kv-hint">{a.file.name}</span>}
                  <button type="button" className="kv-icon-button chat-attachment-remove" aria-label="Remove attachment" onClick={() => remove(a.id)}>
                    ✕
                  </button>
                </li>
              ))}
            </ul>
          )}
          {error && (
            <p className="kv-error-text chat-composer-error" role="alert">
              {error}
            </p>
          )}
        </div>
      )}
      <div className="chat-composer-row">
        {/* A disabled button shows no tooltip of its own in every engine: the wrapper carries it. */}
        <span className="chat-attach-wrap" title={attachRefusal ?? undefined}>
          <button
            type="button"
            className="kv-icon-button chat-attach"
            aria-label="Attach image"
            title={attachRefusal ?? undefined}
            disabled={disabled || attachRefusal !== null || attachments.length >= MAX_ATTACHMENTS}
            onClick={() => picker.current?.click()}
          >
            <Icon name="image" size={20} />
          </button>
        </span>
        <input
          ref={picker}
          type="file"
          accept="image/*"
          multiple
          hidden
          data-testid="chat-attach-input"
          onChange={(e) => {
            choose(e.target.files);
            e.target.value = '';
          }}
        />
        <textarea
          ref={field}
          className="kv-input chat-composer-field"
          rows={1}
          placeholder={label}
          aria-label={label}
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
      </div>
    </form>
  );
}
