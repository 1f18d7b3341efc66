// The direct-message inbox ("/dm"): requests waiting for this identity's
// answer and its conversations; and one conversation ("/dm/:spaceId"), read
// and written with the space key this device keeps, never in the clear.
import {
  ActionType,
  encryptWithSpaceKey,
  errorMessage,
  postContent,
  prepareDmAcceptance,
  prepareDmDecline,
  readHexBytes,
  truncateKey,
  usePostPow,
  usePostSubmit,
  usePrivateSpaceKeys,
  useSponsorship,
} from 'korvalent-frontend';
import { useMemo, useState, type FormEvent, type ReactNode } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';

import { useAcceptDM, useDeclineDM, usePendingDMRequests, type PendingDMRequest } from '../hooks/directMessages';
import { useBrowserDmIdentity, type BrowserDmIdentity } from '../hooks/useBrowserDmIdentity';
import { useConversationMessages } from '../hooks/useConversationMessages';
import { usePrivateSpaces } from '../hooks/nodeReads';
import { logger } from '../lib/logger';
import { conversationRows, secondsAgo } from '../lib/social';
import '../social.css';

export const NO_IDENTITY = 'No identity available';
export const NODE_MODE_NOTE =
  "Direct messages here use a browser identity, whose key stays on this device. Your node's identity has its direct messages in Chat.";

function NoBrowserIdentity(): ReactNode {
  return (
    <div className="kv-card feed-social-note" role="note">
      <p>{NODE_MODE_NOTE}</p>
      <Link to="/identity">Identity settings</Link>
    </div>
  );
}

function RequestRow({
  request,
  disabled,
  onAccept,
  onDecline,
}: {
  request: PendingDMRequest;
  disabled: boolean;
  onAccept(): void;
  onDecline(): void;
}): ReactNode {
  return (
    <li className="feed-social-row">
      <span className="feed-social-avatar" aria-hidden="true">
        {request.requester.slice(0, 2).toUpperCase()}
      </span>
      <span className="feed-social-grow">
        <strong className="kv-mono">{truncateKey(request.requester)}</strong>
        <span className="feed-muted">Wants to start a conversation</span>
      </span>
      <button type="button" className="kv-button kv-button-primary" disabled={disabled} onClick={onAccept}>
        Accept
      </button>
      <button type="button" className="kv-button" disabled={disabled} onClick={onDecline}>
        Decline
      </button>
    </li>
  );
}

export function Messages(): ReactNode {
  const me = useBrowserDmIdentity();
  const navigate = useNavigate();
  const ownKey = me?.publicKey ?? null;
  const keys = usePrivateSpaceKeys(ownKey);
  const spaces = usePrivateSpaces(ownKey);
  const pending = usePendingDMRequests(ownKey);
  const { accept, busy: accepting, error: acceptError } = useAcceptDM();
  const { decline, busy: declining, error: declineError } = useDeclineDM();
  const [actionError, setActionError] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const busy = working || accepting || declining;

  const rows = useMemo(
    () =>
      conversationRows(
        spaces.spaces.map((s) => ({ spaceId: s.spaceId, memberCount: s.memberCount, joinedAt: s.joinedAt, encryptedName: s.encryptedName })),
        keys.listMyPrivateSpaces(),
      ),
    // The key store changes in place; its value object changes with it.
    [spaces.spaces, keys],
  );

  const run = async (body: (identity: BrowserDmIdentity) => Promise<void>, fallback: string) => {
    setActionError(null);
    if (!me) {
      setActionError(NO_IDENTITY);
      return;
    }
    setWorking(true);
    try {
      await body(me);
    } catch (caught) {
      setActionError(errorMessage(caught, fallback));
    } finally {
      setWorking(false);
    }
  };

  const onAccept = (request: PendingDMRequest) =>
    run(async (identity) => {
      const prepared = await prepareDmAcceptance(identity, request);
      const spaceId = await accept({
        requester: prepared.params.requester,
        acceptor: prepared.params.acceptor,
        keyShare: prepared.params.key_share,
        signature: prepared.params.signature,
        timestamp: prepared.params.timestamp,
      });
      // The hook holds the node's refusal; the request stays pending.
      if (!spaceId) return;
      await keys.storeSpaceKey(spaceId, prepared.spaceKey, prepared.params.requester, 0, prepared.name);
      await pending.refetch();
      void spaces.refetch();
      navigate(`/dm/${spaceId}`);
    }, 'Failed to accept DM request');

  const onDecline = (request: PendingDMRequest) =>
    run(async (identity) => {
      const signed = await prepareDmDecline(identity, request.requester);
      if (await decline(signed)) await pending.refetch();
    }, 'Failed to decline DM request');

  const loadingConversations = spaces.loading && rows.length === 0;
  return (
    <div className="feed-page feed-social">
      <div className="feed-page-head">
        <h1>Messages</h1>
        <Link className="kv-button" to="/discover">
          New Message
        </Link>
      </div>
      {!me && <NoBrowserIdentity />}
      {(actionError ?? acceptError ?? declineError) && (
        <p className="kv-error-text" role="alert">
          {actionError ?? acceptError ?? declineError}
        </p>
      )}
      {pending.requests.length > 0 && (
        <section className="kv-card feed-social-section" aria-label="Pending Requests">
          <h2>Pending Requests ({pending.requests.length})</h2>
          <ul className="feed-social-list">
            {pending.requests.map((r) => (
              <RequestRow
                key={r.requestHash}
                request={r}
                disabled={busy}
                onAccept={() => void onAccept(r)}
                onDecline={() => void onDecline(r)}
              />
            ))}
          </ul>
        </section>
      )}
      <section className="kv-card feed-social-section" aria-label="Conversations">
        <h2>Conversations ({rows.length})</h2>
        {loadingConversations ? (
          <p className="feed-muted">Loading...</p>
        ) : rows.length === 0 ? (
          <div className="kv-empty">
            <strong>No conversations yet</strong>
            <p>Search for users in Discover to start a conversation.</p>
            <Link to="/discover">Find Users</Link>
          </div>
        ) : (
          <ul className="feed-social-list">
            {rows.map((row) => (
              <li key={row.spaceId}>
                <Link className="feed-social-row feed-social-link" to={`/dm/${row.spaceId}`}>
                  <span className="feed-social-avatar" aria-hidden="true">
                    #
                  </span>
                  <span className="feed-social-grow">
                    <strong>{row.label}</strong>
                    <span className="feed-muted">
                      {row.memberCount !== null && `${row.memberCount} member${row.memberCount === 1 ? '' : 's'}`}
                      {row.joinedAt !== null && ` · Joined ${secondsAgo(row.joinedAt)}`}
                    </span>
                  </span>
                  <span aria-hidden="true">›</span>
                </Link>
              </li>
            ))}
          </ul>
        )}
        {spaces.error && <p className="kv-error-text">{spaces.error}</p>}
      </section>
    </div>
  );
}

// --- One conversation ------------------------------------------------------------

export const NO_KEY_TEXT =
  "This conversation's key is not on this device, so its messages can't be read or sent here. Open it on the device that sent or accepted the request.";
export const UNREADABLE_MESSAGE = '🔒 This message could not be decrypted.';

export function DmConversation(): ReactNode {
  const { spaceId = '' } = useParams();
  const me = useBrowserDmIdentity();
  const keys = usePrivateSpaceKeys(me?.publicKey ?? null);
  const info = keys.getSpaceKeyInfo(spaceId);
  const key = info?.spaceKey ?? null;
  const { isSponsored } = useSponsorship();
  const { messages, error: loadError, reload } = useConversationMessages(spaceId, key, me?.publicKey ?? null);
  const [draft, setDraft] = useState('');
  const [sendError, setSendError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const pow = usePostPow();
  const { submitPost } = usePostSubmit({ logger });

  const send = async (event: FormEvent) => {
    event.preventDefault();
    const text = draft.trim();
    if (!text || sending) return;
    setSendError(null);
    if (!me || !key) {
      setSendError(NO_KEY_TEXT);
      return;
    }
    if (isSponsored === false) {
      setSendError('You need a sponsor before you can send messages.');
      return;
    }
    setSending(true);
    try {
      // Only the sealed text leaves this device; the title stays empty.
      const body = await encryptWithSpaceKey(text, key);
      const author = readHexBytes(me.publicKey, 32);
      if (!author) throw new Error(NO_IDENTITY);
      await pow.mine(ActionType.Post, new TextEncoder().encode(postContent('', body)), author);
      const proof = pow.getRpcParams();
      if (!proof) throw new Error('Mining failed');
      const sent = await submitPost(spaceId, '', body, me.publicKey, me, proof);
      if (!sent.success) throw new Error(sent.error ?? 'Failed to send message');
      setDraft('');
      await reload();
    } catch (caught) {
      setSendError(errorMessage(caught, 'Failed to send message'));
    } finally {
      setSending(false);
    }
  };

  const title = info?.spaceName || `Space ${truncateKey(spaceId)}`;
  let body: ReactNode;
  if (!me) body = <NoBrowserIdentity />;
  else if (keys.loading) body = <p className="feed-muted">Loading...</p>;
  else if (!key) body = (
    <p className="kv-card feed-social-note" role="note">
      {NO_KEY_TEXT}
    </p>
  );
  else if (loadError && messages === null) body = <p className="kv-error-text" role="alert">{loadError}</p>;
  else if (messages === null) body = <p className="feed-muted">Loading messages...</p>;
  else if (messages.length === 0) body = <p className="feed-muted">No messages yet. Say hi!</p>;
  else
    body = (
      <ol className="feed-dm-messages" aria-label="Messages">
        {messages.map((m) => {
          const own = m.author.toLowerCase() === me.publicKey;
          return (
            <li key={m.id} className={`feed-dm-message${own ? ' feed-dm-own' : ''}`}>
              <span className="feed-muted">
                {own ? 'You' : truncateKey(m.author)} · {secondsAgo(Math.floor(m.createdAt / 1000))}
                {m.pending && ' · Pending'}
              </span>
              <p>{m.text ?? UNREADABLE_MESSAGE}</p>
            </li>
          );
        })}
      </ol>
    );

  return (
    <div className="feed-page feed-social">
      <Link to="/dm">← Messages</Link>
      <div className="feed-page-head">
        <h1>{title}</h1>
      </div>
      {body}
      {me && key && (
        <form className="feed-dm-compose" onSubmit={(e) => void send(e)}>
          <label className="feed-visually-hidden" htmlFor="feed-dm-draft">
            Message
          </label>
          <input
            id="feed-dm-draft"
            className="kv-input"
            placeholder="Write a message..."
            value={draft}
            maxLength={4000}
            disabled={sending}
            onChange={(e) => setDraft(e.target.value)}
          />
          <button type="submit" className="kv-button kv-button-primary" disabled={sending || !draft.trim()}>
            {sending ? 'Sending...' : 'Send'}
          </button>
        </form>
      )}
      {sendError && (
        <p className="kv-error-text" role="alert">
          {sendError}
        </p>
      )}
      {loadError && messages !== null && <p className="kv-error-text">{loadError}</p>}
    </div>
  );
}

