// "New DM": a key or vx1 address, checked against oneself and the active
// conversations, then the request; the node's refusal is shown as it came.
import { sameDmKey, useSignerIdentity, useDialogFocus } from 'korvalent-frontend';
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';

import { isSelf, useDm, type DmValue } from '../../hooks/useDm';
import { ChatTextField } from '../ChatTextField';

export const SENT_CLOSE_MS = 1_000;

export function StartDmModal({ onClose, dm: given }: { onClose(): void; dm?: DmValue }): ReactNode {
  const own = useDm({ sync: given === undefined });
  const dm = given ?? own;
  const { identity } = useSignerIdentity();
  const [value, setValue] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  useDialogFocus(true, dialog, { onEscape: () => !sending && onClose() });
  useEffect(() => input.current?.focus(), []);
  useEffect(() => {
    if (!sent) return;
    const t = setTimeout(onClose, SENT_CLOSE_MS);
    return () => clearTimeout(t);
  }, [sent, onClose]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const typed = value.trim();
    if (!typed || sending) return;
    setError(null);
    if (isSelf(typed, identity)) return setError('Cannot DM self');
    if (dm.activeDms.some((e) => sameDmKey(e.otherPk, typed))) return setError('Already exists');
    setSending(true);
    const outcome = await dm.sendRequest(typed);
    setSending(false);
    if (outcome.ok) setSent(true);
    else setError(outcome.error);
  };

  return (
    <div className="kv-backdrop" onClick={(e) => e.target === e.currentTarget && !sending && onClose()}>
      <div ref={dialog} className="kv-modal chat-modal" role="dialog" aria-modal="true" aria-labelledby="chat-new-dm-title">
        <div className="chat-modal-head">
          <h2 id="chat-new-dm-title">New DM</h2>
          <button type="button" className="kv-icon-button" aria-label="Close" onClick={onClose} disabled={sending}>
            ✕
          </button>
        </div>
        {sent ? (
          <p className="kv-ok" role="status">
            Sent!
          </p>
        ) : (
          <form onSubmit={(e) => void submit(e)}>
            <ChatTextField ref={input} label="Public key or address" placeholder="vx1..." mono value={value} disabled={sending} onChange={setValue} />
            {error && (
              <p className="kv-error-text" role="alert">
                {error}
              </p>
            )}
            <div className="kv-actions">
              <button type="button" className="kv-button" onClick={onClose} disabled={sending}>
                Cancel
              </button>
              <button type="submit" className="kv-button kv-button-primary" disabled={sending || !value.trim()}>
                {sending ? 'Sending...' : 'Send Request'}
              </button>
            </div>
          </form>
        )}
      </div>
    </div>
  );
}
