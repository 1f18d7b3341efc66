// A private space as a group chat: its members, its messages (each a post
// with an empty title and a space-key envelope as body) and a composer
// that encrypts, mines the post's proof of work and submits. Inside the
// shell page the node holds the space keys; standalone, the local key
// store does.
import {
  ActionType,
  PowProgress,
  cancelMining,
  computePowViaWorker,
  encryptWithSpaceKey,
  getDifficulty,
  isEmbedded,
  linkify,
  postContent,
  readHexBytes,
  sameSpaceId,
  solutionToRpcParams,
  spaceIdToHex,
  useActionPow,
  useNodeIdentity,
  usePostSubmit,
  usePrivateContent,
  usePrivateSpaceKeys,
  usePrivateSpaces,
  useDisplayNames,
  useSpaceMembers,
  shortenId,
  utf8Bytes,
  type DisplayNameValue,
  type ActionPowWorkerClient,
  useNodeSigned,
  errorMessage,
} from 'korvalent-frontend';
import { useEffect, useMemo, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Link, useParams } from 'react-router-dom';

import { MemberList, SpaceInviteDialog, SpaceSettings } from '../components/SpaceSettings';
import { StartDMButton } from '../components/StartDMButton';
import { usePrivateSpaceMessages, type PrivateMessage } from '../hooks/usePrivateSpaceMessages';
import { logger } from '../lib/logger';
import '../styles/chat.css';

export const CHAT_POLL_MS = 3_000;
export const CHAT_MESSAGE_LIMIT = 100;
const REFETCH_AFTER_SEND_MS = 500;

const pad = (n: number) => String(n).padStart(2, '0');

/** Today the local "HH:MM"; another day its short month and day before that. */
export function formatMessageTime(ms: number, nowMs: number = Date.now()): string {
  const at = new Date(ms);
  const now = new Date(nowMs);
  const time = `${pad(at.getHours())}:${pad(at.getMinutes())}`;
  const today = at.getFullYear() === now.getFullYear() && at.getMonth() === now.getMonth() && at.getDate() === now.getDate();
  return today ? time : `${at.toLocaleDateString(undefined, { month: 'short', day: 'numeric' })} ${time}`;
}

/** The page's pool of mining workers, where the page can run workers. */
const pageMiner: ActionPowWorkerClient | undefined =
  typeof Worker === 'function' ? { computePowViaWorker, cancelMining } : undefined;

function NotAMember(): ReactNode {
  return (
    <div className="chat-view chat-not-member">
      <h1>Not a Member</h1>
      <p>You don't have access to this private space.</p>
      <p className="kv-muted">You need an invite from an existing member to join.</p>
      <Link className="kv-button" to="/spaces">
        Go to Spaces
      </Link>
    </div>
  );
}

/** The node's list of the user's spaces is not in yet: membership is unknown. */
function SpacesLoading(): ReactNode {
  return (
    <div className="chat-view chat-not-member">
      <p className="kv-loading" role="status">
        Loading space...
      </p>
    </div>
  );
}

function SpacesFailed({ error, retrying, onRetry }: { error: string; retrying: boolean; onRetry(): void }): ReactNode {
  return (
    <div className="chat-view chat-not-member" role="alert">
      <h1>Could Not Load This Space</h1>
      <p>{error}</p>
      <button type="button" className="kv-button" onClick={onRetry} disabled={retrying}>
        {retrying ? 'Retrying...' : 'Retry'}
      </button>
    </div>
  );
}

function Bubble({ message, own, sender }: { message: PrivateMessage; own: boolean; sender: DisplayNameValue | undefined }): ReactNode {
  const failed = !message.isDecrypted && message.decryptionError !== undefined;
  return (
    <li className={`chat-message ${own ? 'chat-own' : 'chat-other'}`} data-id={message.id}>
      {!own && (
        <span className={sender?.isResolved ? 'chat-sender' : 'chat-sender kv-mono'} title={message.sender}>
          {sender?.displayName ?? shortenId(message.sender)}
        </span>
      )}
      <div className="chat-bubble">
        <span className="chat-text">{linkify(message.content)}</span>
        {failed && (
          <span className="chat-failed" title={message.decryptionError}>
            {' (decryption failed)'}
          </span>
        )}
      </div>
      <time className="chat-time" dateTime={new Date(message.timestamp).toISOString()}>
        {formatMessageTime(message.timestamp)}
      </time>
    </li>
  );
}

type Phase = 'idle' | 'sending' | 'mining' | 'submitting';

export function ChatView(): ReactNode {
  const { spaceId: routeParam } = useParams();
  const routeId = routeParam ?? '';
  const nodeMode = isEmbedded();
  const { identity, error: identityError, refetch: refetchIdentity } = useNodeIdentity();
  const signed = useNodeSigned();
  // The forum holds no key pair of its own: it acts as the node identity
  // in both modes.
  const userKey = identity?.publicKey ?? null;

  const spaces = usePrivateSpaces(nodeMode ? userKey : null, { logger });
  const keys = usePrivateSpaceKeys(userKey);
  const entry = nodeMode ? spaces.spaces.find((s) => sameSpaceId(s.spaceId, routeId)) : undefined;
  const localKey = nodeMode ? null : keys.getSpaceKey(routeId);
  const localInfo = nodeMode ? null : keys.getSpaceKeyInfo(routeId);
  const isMember = nodeMode ? entry !== undefined : localKey !== null;
  const listId = entry?.spaceIdBech32 ?? routeId;
  const cryptoId = entry?.spaceId ?? routeId;
  const name = (nodeMode ? entry?.name : localInfo?.spaceName) || 'Private Space';

  const members = useSpaceMembers(isMember ? routeId : null, { logger });
  const { messages, loading, error, refetch } = usePrivateSpaceMessages(isMember ? listId : null, localKey, {
    pollInterval: CHAT_POLL_MS,
    limit: CHAT_MESSAGE_LIMIT,
    nodeMode,
    cryptoSpaceId: cryptoId,
  });

  const senders = useMemo(() => messages.map((m) => m.sender), [messages]);
  const senderNames = useDisplayNames(senders);

  const [showMembers, setShowMembers] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [inviteOpen, setInviteOpen] = useState(false);
  const [draft, setDraft] = useState('');
  const [phase, setPhase] = useState<Phase>('idle');
  const [sendError, setSendError] = useState<string | null>(null);

  const pow = useActionPow({ worker: pageMiner, logger });
  const poster = usePostSubmit({ logger });
  const { encryptForSpace } = usePrivateContent({ requireAuth: true, logger });
  const postDifficulty = useMemo(() => getDifficulty(ActionType.Post), []);

  const end = useRef<HTMLLIElement>(null);
  const refetchTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [messages]);
  useEffect(
    () => () => {
      if (refetchTimer.current) clearTimeout(refetchTimer.current);
    },
    [],
  );

  if (nodeMode && !entry) {
    // Only the node's answer says that the user is no member: until it is
    // in, and when it failed, that is what the view says.
    const failure = spaces.error ?? (identity ? null : identityError);
    if (failure) {
      const retry = () => {
        if (!identity) refetchIdentity();
        void spaces.refetch();
      };
      return <SpacesFailed error={failure} retrying={spaces.loading} onRetry={retry} />;
    }
    if (!spaces.loaded) return <SpacesLoading />;
  }
  if (!isMember) return <NotAMember />;

  const busy = phase !== 'idle';
  const send = async (event: FormEvent) => {
    event.preventDefault();
    const text = draft.trim();
    if (!text || busy || !routeId) return;
    setSendError(null);
    try {
      if (!signed) throw new Error('No identity available');
      const authorKey = readHexBytes(signed.publicKey, 32);
      if (!authorKey) throw new Error('No identity available');
      setPhase('sending');
      let envelope: string | null;
      if (nodeMode) {
        envelope = await encryptForSpace(cryptoId, text);
        if (!envelope) throw new Error('Could not encrypt for this space — are you a member?');
      } else {
        if (!localKey) throw new Error('Space key not found - you may not be a member of this space');
        envelope = await encryptWithSpaceKey(text, localKey);
      }
      setPhase('mining');
      const solution = await pow.mine(ActionType.Post, utf8Bytes(postContent('', envelope)), authorKey);
      setPhase('submitting');
      const result = await poster.submitPost(
        nodeMode ? listId : routeId,
        '',
        envelope,
        signed.publicKey,
        signed.signer,
        solutionToRpcParams(solution),
      );
      if (!result.success) throw new Error('Failed to post message');
      setDraft('');
      refetchTimer.current = setTimeout(() => void refetch(), REFETCH_AFTER_SEND_MS);
    } catch (caught) {
      setSendError(errorMessage(caught, 'Failed to send message'));
    } finally {
      setPhase('idle');
    }
  };

  const count = members.members.length;
  const sendLabel = phase === 'mining' ? 'Mining...' : phase === 'idle' ? 'Send' : 'Sending...';

  return (
    <div className="chat-view">
      <header className="chat-header">
        <Link className="chat-back" to="/spaces" aria-label="Back to spaces">
          ←
        </Link>
        <div className="chat-title">
          <h1>{name}</h1>
          <span className="kv-muted">
            {count} {count === 1 ? 'member' : 'members'}
          </span>
        </div>
        <div className="chat-header-actions">
          <button
            type="button"
            className={`kv-button${showMembers ? ' chat-toggled' : ''}`}
            aria-label="Toggle members"
            aria-pressed={showMembers}
            onClick={() => {
              // Members are not polled: opening the panel reads them afresh.
              if (!showMembers) void members.refetch();
              setShowMembers(!showMembers);
            }}
          >
            Members
          </button>
          <button type="button" className="kv-button" onClick={() => setSettingsOpen(true)}>
            Settings
          </button>
          <button type="button" className="kv-button kv-button-primary" onClick={() => setInviteOpen(true)}>
            Invite
          </button>
        </div>
      </header>

      <div className="chat-body">
        <section className="chat-messages" aria-label="Messages">
          {loading && messages.length === 0 ? (
            <p className="kv-empty">Loading messages...</p>
          ) : error ? (
            <div className="kv-empty" role="alert">
              <p className="kv-error-text">Error loading messages: {error}</p>
              <button type="button" className="kv-button" onClick={() => void refetch()}>
                Retry
              </button>
            </div>
          ) : messages.length === 0 ? (
            <div className="kv-empty">
              <p>No messages yet</p>
              <p className="kv-hint">Be the first to say something!</p>
            </div>
          ) : (
            <ol className="chat-list">
              {messages.map((m) => (
                <Bubble
                  key={m.id}
                  message={m}
                  own={!!userKey && m.sender.toLowerCase() === userKey.toLowerCase()}
                  sender={senderNames.get(m.sender)}
                />
              ))}
              <li ref={end} className="chat-end" aria-hidden="true" />
            </ol>
          )}
        </section>

        {showMembers && (
          <aside className="chat-members" aria-label="Members">
            <h2>Members</h2>
            {members.loading && count === 0 ? (
              <p className="kv-muted">Loading...</p>
            ) : members.error ? (
              <p className="kv-error-text" role="alert">
                {members.error}
              </p>
            ) : (
              <MemberList
                members={members.members}
                action={(member) =>
                  member.toLowerCase() !== userKey?.toLowerCase() && <StartDMButton recipientPk={member} variant="ghost" compact />
                }
              />
            )}
          </aside>
        )}
      </div>

      <form className="chat-composer" onSubmit={(e) => void send(e)}>
        {(sendError || poster.error) && (
          <p className="kv-error-text" role="alert">
            {sendError ?? poster.error}
          </p>
        )}
        {phase === 'mining' && (
          <PowProgress
            attempts={pow.progress.attempts}
            elapsedMs={pow.progress.elapsedMs}
            difficulty={postDifficulty}
            variant="indeterminate-near-end"
            onCancel={() => pow.cancel()}
          />
        )}
        <div className="chat-input-row">
          <input
            className="chat-input"
            type="text"
            aria-label="Message"
            placeholder="Type a message..."
            value={draft}
            disabled={busy}
            onChange={(e) => setDraft(e.target.value)}
          />
          <button type="submit" className="kv-button kv-button-primary" disabled={busy || !draft.trim()}>
            {sendLabel}
          </button>
        </div>
      </form>

      <SpaceSettings isOpen={settingsOpen} onClose={() => setSettingsOpen(false)} spaceId={routeId} spaceName={name} />
      <SpaceInviteDialog
        isOpen={inviteOpen}
        onClose={() => {
          setInviteOpen(false);
          void members.refetch();
        }}
        spaceId={routeId}
        spaceIdHex={spaceIdToHex(cryptoId) ?? undefined}
        spaceName={name}
      />
    </div>
  );
}
