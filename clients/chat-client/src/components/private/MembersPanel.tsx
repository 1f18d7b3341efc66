// A private channel's members (browser identity): roles, the kick that
// rotates the channel's key for everyone who stays, and the invite dialog.
// Each kick starts from the newest version this panel knows: the listing's,
// or the one its own last kick made.
import {
  errorMessage,
  InviteModal,
  leftOutText,
  useDialogFocus,
  useKickMember,
  usePrivateSpaceIdentity,
  useSpaceMembers,
  useToast,
  type SpaceMember,
} from 'korvalent-frontend';
import { useRef, useState, type ReactNode } from 'react';

import { logger } from '../../lib/logger';
import { canKick, roleLabel, shortKey } from '../../lib/privateChannels';

export interface MembersPanelProps {
  /** Hex. */
  spaceId: string;
  channelName?: string;
  myRole: string;
  keyVersion: number;
  onClose(): void;
  onKicked?(): void;
}

export const KICK_RETRY = 'Failed to kick member. Please try again.';

export function MembersPanel({ spaceId, channelName, myRole, keyVersion, onClose, onKicked }: MembersPanelProps): ReactNode {
  const identity = usePrivateSpaceIdentity();
  const members = useSpaceMembers(spaceId, { logger });
  const kicker = useKickMember({ logger });
  const toast = useToast();
  const [kicking, setKicking] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [inviting, setInviting] = useState(false);
  const [madeVersion, setMadeVersion] = useState(-1);
  const currentVersion = Math.max(keyVersion, madeVersion);
  const cancelled = useRef(false);
  const dialog = useRef<HTMLDivElement>(null);
  useDialogFocus(!inviting, dialog, { onEscape: () => kicking === null && onClose() });
  const me = identity.actor?.publicKey ?? '';

  const kick = async (target: SpaceMember) => {
    const actor = identity.actor;
    if (!actor?.seed) return setError('No identity available');
    setError(null);
    setKicking(target.member);
    cancelled.current = false;
    try {
      const outcome = await kicker.kick(
        {
          spaceId,
          member: target.member,
          members: members.members.map((m) => m.member),
          currentKeyVersion: currentVersion,
          ...(channelName ? { name: channelName } : {}),
        },
        actor,
        { isCancelled: () => cancelled.current },
      );
      if (!outcome.success) {
        // A mining the user stopped is no error; a node that answered
        // without success is asked again; its own refusal is shown as it stands.
        if (cancelled.current && !outcome.unconfirmed) return;
        setError(outcome.error);
        toast.error(outcome.unconfirmed ? KICK_RETRY : outcome.error);
        return;
      }
      setMadeVersion(outcome.keyVersion);
      if (outcome.leftOut.length > 0) toast.warning(leftOutText(outcome.leftOut));
      else toast.success('Member kicked. Channel key rotated.');
      await members.refetch();
      onKicked?.();
    } catch (caught) {
      if (cancelled.current) return;
      const text = errorMessage(caught, 'Failed to kick member');
      setError(text);
      toast.error(text);
    } finally {
      setKicking(null);
    }
  };

  const count = members.members.length;
  return (
    <>
      <div className="kv-backdrop" onClick={(e) => e.target === e.currentTarget && kicking === null && onClose()}>
        <div ref={dialog} className="kv-modal chat-modal" role="dialog" aria-modal="true" aria-labelledby="chat-members-title">
          <div className="chat-modal-head">
            <h2 id="chat-members-title">{channelName ? `Members — ${channelName}` : 'Channel Members'}</h2>
            <button type="button" className="kv-icon-button" aria-label="Close" onClick={onClose} disabled={kicking !== null}>
              ✕
            </button>
          </div>
          {members.loading && count === 0 ? (
            <p className="kv-muted">Loading members...</p>
          ) : members.error ? (
            <p className="kv-error-text" role="alert">
              {members.error}
            </p>
          ) : count === 0 ? (
            <p className="kv-muted">No members found.</p>
          ) : (
            <ul className="chat-members">
              {members.members.map((m) => {
                const badge = roleLabel(m.role);
                const mine = m.member.toLowerCase() === me.toLowerCase();
                return (
                  <li key={m.member} className="chat-member" data-member={m.member}>
                    <span className="chat-member-avatar" aria-hidden="true">
                      {m.member.slice(0, 2).toUpperCase()}
                    </span>
                    <span className="chat-member-key" title={m.member}>
                      {shortKey(m.member)}
                      {mine && ' (you)'}
                    </span>
                    {badge && <span className="chat-role">{badge}</span>}
                    {canKick(myRole, me, m) && (
                      <button
                        type="button"
                        className="kv-button kv-button-danger"
                        title="Kick member (rotates the channel key)"
                        disabled={kicking !== null}
                        onClick={() => void kick(m)}
                      >
                        {kicking === m.member ? 'Kicking...' : 'Kick'}
                      </button>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
          {kicking !== null && kicker.progress.attempts > 0 && (
            <div className="kv-actions">
              <span className="kv-muted" role="status">{`Mining proof of work for kick... (${kicker.progress.attempts.toLocaleString()} attempts)`}</span>
              <button type="button" className="kv-button" onClick={() => (cancelled.current = true)}>
                Cancel
              </button>
            </div>
          )}
          {error && (
            <p className="kv-error-text" role="alert">
              {error}
            </p>
          )}
          <div className="chat-members-foot">
            <span className="kv-muted">{`${count} ${count === 1 ? 'member' : 'members'}`}</span>
            <button type="button" className="kv-button kv-button-primary" onClick={() => setInviting(true)}>
              Invite
            </button>
          </div>
        </div>
      </div>
      {inviting && (
        <InviteModal
          identity={identity}
          isOpen
          onClose={() => {
            setInviting(false);
            void members.refetch();
          }}
          spaceId={spaceId}
          spaceName={channelName}
          notify={(text, kind) => (kind === 'error' ? toast.error(text) : toast.success(text))}
        />
      )}
    </>
  );
}
