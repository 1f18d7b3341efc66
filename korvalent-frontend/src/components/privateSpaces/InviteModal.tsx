// The invite dialog of the forum, the feed and the chat. Node mode asks the
// node for an invite code to pass on by hand; browser mode seals the stored
// space key for the recipient and sends a network invitation.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';

import { BACKDROP_STYLE, useDialogFocus } from '../useDialogFocus';
import { useInviteToSpace, useSpaceInvites } from '../../hooks/usePrivateSpaceActions';
import { usePrivateSpaceKeys, useSpaceKeyStore } from '../../hooks/usePrivateSpaceKeys';
import { recipientKeyOf } from '../../privateSpaces/privateSpaces';
import type { SpaceKeyStore } from '../../privateSpaces/spaceKeyStore';
import type { Notify } from './CreatePrivateSpace';
import { NODE_HELD_SEED_ERROR } from '../../hooks/clientIdentity';
import { usePrivateSpaceViews, type PrivateSpaceIdentity } from './identity';
import { PrivateSpaceStyles } from './styles';
import { refusalText } from '../../rpc/rpcErrors';

export interface InviteModalProps {
  identity: PrivateSpaceIdentity;
  isOpen: boolean;
  onClose(): void;
  /** The space id shown (the chat: the channel id). */
  spaceId: string;
  spaceName?: string;
  /** The space's hex id for node mode, when `spaceId` is the "sp1" form. */
  spaceIdHex?: string;
  notify?: Notify;
  keys?: SpaceKeyStore;
}

export const INVITE_CLOSE_DELAY_MS = 1_500;
export const INVALID_RECIPIENT = 'Invalid recipient address (must be 64 hex characters or a vx1 address)';

export function InviteModal(props: InviteModalProps): ReactNode {
  const { identity, isOpen, onClose, spaceId, spaceName, spaceIdHex, notify } = props;
  const { views } = usePrivateSpaceViews();
  const { invite } = views;
  const chat = invite.noun === 'channel';
  const nodeMode = identity.mode === 'node';
  const keys = useSpaceKeyStore(props.keys);
  const store = usePrivateSpaceKeys(identity.actor?.publicKey ?? null, { store: keys });
  const inviter = useInviteToSpace({ keys });
  const { createBlob } = useSpaceInvites();
  const [recipient, setRecipient] = useState('');
  const [message, setMessage] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [code, setCode] = useState<string | null>(null);
  const [phase, setPhase] = useState<'idle' | 'working' | 'mining' | 'sending'>('idle');
  const cancelled = useRef(false);
  const dialog = useRef<HTMLDivElement>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const clearAndClose = () => {
    setRecipient('');
    setMessage('');
    setError(null);
    setSuccess(null);
    setCode(null);
    onClose();
  };
  useDialogFocus(isOpen, dialog, { onEscape: () => phase === 'idle' && onClose() });
  useEffect(() => () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
  }, []);
  if (!isOpen) return null;

  const mines = !nodeMode && invite.minesInBrowserMode;
  const working = phase !== 'idle';
  const showMessage = !nodeMode || invite.messageInNodeMode;
  const title = `Invite to ${spaceName || (chat ? 'Private Channel' : 'Private Space')}`;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const invitee = recipientKeyOf(recipient.trim());
    setError(null);
    setSuccess(null);
    if (!invitee) {
      setError(INVALID_RECIPIENT);
      return;
    }
    if (nodeMode) {
      setPhase('working');
      try {
        const minted = await createBlob(spaceIdHex ?? spaceId, invitee);
        setCode(minted);
        if (views.announces) notify?.('Invite code created — share it with your invitee.', 'success');
      } catch (caught) {
        setError(refusalText(caught, 'Failed to create invite'));
      } finally {
        setPhase('idle');
      }
      return;
    }
    try {
      const actor = identity.actor;
      if (!views.hasBrowserSeed) throw new Error(actor ? NODE_HELD_SEED_ERROR : 'No keypair available');
      if (!actor?.seed) throw new Error('No identity available');
      const spaceKey = store.getSpaceKey(spaceId);
      if (!spaceKey) {
        throw new Error(
          chat
            ? 'Channel key not found - you may not be a member of this channel'
            : 'Space key not found - you may not be a member of this space',
        );
      }
      cancelled.current = false;
      setPhase(mines ? 'mining' : 'working');
      const hash = await inviter.invite(
        { spaceId, spaceKey, invitee, message },
        { ...actor, sign: async (m) => (mines && setPhase('sending'), actor.sign(m)) },
        { isCancelled: () => cancelled.current },
      );
      if (!hash) {
        setError('Failed to send invite');
        notify?.('Failed to send invite. Please try again.', 'error');
        return;
      }
      setSuccess('Invite sent successfully!');
      notify?.('Invite sent successfully!', 'success');
      setRecipient('');
      setMessage('');
      closeTimer.current = setTimeout(clearAndClose, INVITE_CLOSE_DELAY_MS);
    } catch (caught) {
      setError(refusalText(caught, 'Failed to prepare invite'));
    } finally {
      setPhase('idle');
    }
  };

  const copy = async () => {
    if (!code) return;
    try {
      await navigator.clipboard.writeText(code);
      if (views.announces) notify?.('Invite code copied', 'success');
    } catch {
      if (views.announces) notify?.('Copy failed — select and copy manually', 'error');
    }
  };

  const buttonText =
    nodeMode || invite.alwaysCodes
      ? working
        ? 'Creating…'
        : 'Create invite code'
      : phase === 'mining'
        ? 'Mining...'
        : phase === 'sending' || phase === 'working'
          ? 'Sending...'
          : 'Send Invite';

  return (
    <div className="kv-ps kv-ps-backdrop" style={BACKDROP_STYLE} onClick={(e) => e.target === e.currentTarget && clearAndClose()}>
      <PrivateSpaceStyles />
      <div ref={dialog} className="kv-ps-card kv-ps-dialog" role="dialog" aria-modal="true" aria-label={title}>
        <div className="kv-ps-head">
          <h2>{title}</h2>
          <button type="button" aria-label="Close" onClick={clearAndClose}>
            ×
          </button>
        </div>
        {code ? (
          <div>
            <input className="kv-mono" readOnly value={code} aria-label="Invite code" onFocus={(e) => e.currentTarget.select()} />
            <p className="kv-hint">
              Share this invite code with the person you invited. They paste it into {invite.joinPlace} to join. It contains
              the {chat ? 'channel key' : 'space key'} encrypted just for them.
            </p>
            <div className="kv-actions">
              <button type="button" onClick={() => void copy()}>
                Copy invite code
              </button>
              <button type="button" className="kv-primary" onClick={clearAndClose}>
                Done
              </button>
            </div>
          </div>
        ) : (
          <form onSubmit={submit}>
            <label htmlFor="kv-ps-recipient">Recipient Address</label>
            <input
              id="kv-ps-recipient"
              className="kv-mono"
              value={recipient}
              placeholder="Enter public key (64 hex characters) or vx1 address"
              onChange={(e) => setRecipient(e.target.value)}
            />
            <p className="kv-hint">The recipient's public key in hex format, or their vx1 address</p>
            {showMessage && (
              <>
                <label htmlFor="kv-ps-message">Message (optional)</label>
                <textarea
                  id="kv-ps-message"
                  value={message}
                  placeholder="Add a personal message..."
                  onChange={(e) => setMessage(e.target.value)}
                />
              </>
            )}
            {phase === 'mining' && (
              <div className="kv-notice" role="status">
                <p>Mining proof of work...</p>
                <p className="kv-hint">
                  {inviter.progress.attempts.toLocaleString()} attempts, {(inviter.progress.elapsedMs / 1000).toFixed(1)} s
                </p>
                <button type="button" onClick={() => (cancelled.current = true)}>
                  Cancel Mining
                </button>
              </div>
            )}
            {error && (
              <p className="kv-error" role="alert">
                {error}
              </p>
            )}
            {success && (
              <p className="kv-success" role="status">
                {success}
              </p>
            )}
            <div className="kv-actions">
              <button type="submit" className="kv-primary" disabled={working || !recipient.trim()}>
                {buttonText}
              </button>
            </div>
          </form>
        )}
      </div>
    </div>
  );
}
