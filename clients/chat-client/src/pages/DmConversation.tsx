// One direct-message conversation, as its hook reads and sends it. A
// browser identity holds no key for a DM space, so there the page says so
// instead of promising encryption.
import { getDMSpaceId, linkify, sameSpaceId, spaceIdKey, truncateAddress, useNodeDown, useSignerIdentity, useUserProfile, type CompactUserProfile } from 'korvalent-frontend';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useNavigate, useParams } from 'react-router-dom';

import { useDm } from '../hooks/useDm';
import { useDmAddress, useDmConversation } from '../hooks/useDmConversation';
import '../private.css';

export const NO_KEY_HERE =
  'This conversation\u2019s key is not held by this browser identity: messages cannot be encrypted or read here. Open it where the key was made or accepted.';

// A send here while the node is away is kept as a failed entry with Retry,
// so the composer says that rather than that sending is paused.
export const DM_NODE_DOWN = 'The node cannot be reached: a message sent now is kept here to send again.';

export const DM_AWAITING_TEXT = 'Your request is waiting for the other person to accept it. Messages can be exchanged once they do.';

export function DmConversation(): ReactNode {
  const { spaceId = '' } = useParams();
  const navigate = useNavigate();
  const { identity } = useSignerIdentity();
  // The hand-off from another app can land here before the registry knows
  // the conversation: the sync finds the other party meanwhile.
  const dm = useDm();
  const nodeDown = useNodeDown();
  const ownKeyHex = identity?.publicKey ?? null;
  // A request still waiting has no space id from the node: its id is the one both keys derive.
  const entry = useMemo(
    () =>
      dm.dms.find((e) =>
        e.spaceId
          ? sameSpaceId(e.spaceId, spaceId)
          : ownKeyHex !== null && /^[0-9a-f]{64}$/i.test(e.otherPk) && getDMSpaceId(ownKeyHex, e.otherPk) === spaceIdKey(spaceId),
      ) ?? null,
    [dm.dms, spaceId, ownKeyHex],
  );
  const otherKey = entry && /^[0-9a-f]{64}$/i.test(entry.otherPk) ? entry.otherPk.toLowerCase() : null;
  const { profile } = useUserProfile<CompactUserProfile>(otherKey);
  const address = useDmAddress(otherKey);

  const name = profile?.info?.displayName;
  const title = name ? `@ ${name}` : address ? `@ ${truncateAddress(address)}` : entry ? `@ ${truncateAddress(entry.otherPk)}` : 'Direct message';

  const { messages: all, loaded, usable, canHoldKey, sending, send: sendTyped, retry, discard } = useDmConversation(spaceId);
  const [text, setText] = useState('');
  const send = () => sendTyped(text.trim(), () => setText(''));

  const list = useRef<HTMLOListElement>(null);
  useEffect(() => {
    const el = list.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [all.length]);

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      void send();
    }
  };

  return (
    <div className="kv-root chat-app">
      <main className="chat-main chat-dm-page">
        <header className="chat-area-head">
          <button type="button" className="kv-icon-button" aria-label="Back" onClick={() => navigate('/channels/@me')}>
            ‹
          </button>
          <h1 title={entry?.otherPk}>{title}</h1>
        </header>
        {!canHoldKey && (
          <p className="kv-warn chat-dm-nokey" role="status">
            {NO_KEY_HERE}
          </p>
        )}
        {!loaded && usable ? (
          <div className="chat-placeholder">
            <span className="kv-spinner" aria-hidden="true" />
            <p>Loading messages...</p>
          </div>
        ) : all.length === 0 ? (
          <div className="chat-placeholder">
            <p className="kv-muted">
              {!canHoldKey ? 'No messages can be shown here.' : entry?.status === 'pending_sent' ? DM_AWAITING_TEXT : 'No messages yet. Say hello — messages are end-to-end encrypted to this DM.'}
            </p>
          </div>
        ) : (
          <ol ref={list} className="chat-dm-thread" aria-label="Messages">
            {all.map((m) => (
              <li key={m.id} className={`chat-dm-bubble${m.mine ? ' own' : ''}${m.pending ? ' pending' : ''}${m.failed ? ' failed' : ''}`}>
                <span className="chat-dm-text">{linkify(m.text)}</span>
                {m.pending && <span className="kv-muted chat-dm-state">Sending…</span>}
                {m.failed && (
                  <span className="chat-dm-failed" role="alert">
                    <span className="kv-error-text">{m.failed}</span>
                    <button type="button" className="kv-button" disabled={sending} onClick={() => void retry(m.id)}>
                      Retry
                    </button>
                    <button type="button" className="kv-button" onClick={() => discard(m.id)}>
                      Discard
                    </button>
                  </span>
                )}
              </li>
            ))}
          </ol>
        )}
        {nodeDown && (
          <p className="kv-error-text chat-composer-error chat-dm-node-down" role="status">
            {DM_NODE_DOWN}
          </p>
        )}
        <div className="chat-dm-composer">
          <textarea
            className="kv-input chat-dm-field"
            rows={1}
            placeholder={`Message ${title}…`}
            value={text}
            disabled={sending || !canHoldKey}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={onKey}
          />
          <button type="button" className="kv-button kv-button-primary" disabled={sending || !text.trim() || !canHoldKey} onClick={() => void send()}>
            {sending ? 'Sending…' : 'Send'}
          </button>
        </div>
      </main>
    </div>
  );
}
