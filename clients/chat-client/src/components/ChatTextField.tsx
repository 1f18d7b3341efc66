// A labelled one-line field of the chat's forms (a channel's name, the other
// person of a direct message): the typed text is the form's to hold.
import { forwardRef, type ReactNode } from 'react';

interface ChatTextFieldProps {
  label: string;
  placeholder: string;
  value: string;
  disabled: boolean;
  onChange(value: string): void;
  maxLength?: number;
  /** Set for keys and addresses. */
  mono?: boolean;
}

export const ChatTextField = forwardRef<HTMLInputElement, ChatTextFieldProps>(function ChatTextField(
  { label, onChange, mono = false, ...input },
  ref,
): ReactNode {
  return (
    <label className="chat-field">
      <span>{label}</span>
      <input ref={ref} className={mono ? 'kv-input kv-mono' : 'kv-input'} {...input} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
});
