// A private space's settings: what it is, who is in it, an invitation and
// leaving it. Leaving is signed by the node identity; only the node's
// confirmation drops the local key and leaves the view.
import {
  BACKDROP_STYLE,
  InviteModal,
  spaceIdToHex,
  useDialogFocus,
  useLeaveSpace,
  useNodeIdentity,
  usePrivateSpaceIdentity,
  useDisplayNames,
  useSpaceMembers,
  type SpaceMember,
} from 'korvalent-frontend';
import { useMemo, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { logger } from '../lib/logger';
import { AuthorLabel, useIsOwn } from './AuthorName';
import '../styles/chat.css';

export interface SpaceSettingsProps {
  isOpen: boolean;
  onClose(): void;
  spaceId: string;
  spaceName: string;
}

export interface MemberListProps {
  members: readonly SpaceMember[];
  /** The avatar's two characters in upper case. */
  upperAvatar?: boolean;
  /** What follows a member's row (a message button, say). */
  action?: (member: string) => ReactNode;
}

/** Members with a key avatar, their display name or short key (the full one as tooltip), the user marked, and the role. */
export function MemberList({ members, upperAvatar = false, action }: MemberListProps): ReactNode {
  const names = useDisplayNames(useMemo(() => members.map((m) => m.member), [members]));
  const isOwn = useIsOwn();
  return (
    <ul className="chat-member-list">
      {members.map((m) => (
        <li key={m.member} className="chat-member">
          <span className="chat-avatar" aria-hidden="true">
            {upperAvatar ? m.member.slice(0, 2).toUpperCase() : m.member.slice(0, 2)}
          </span>
          <span className="chat-member-info">
            <span className="chat-member-key">
              <AuthorLabel id={m.member} name={names.get(m.member)!} own={isOwn(m.member)} />
            </span>
            <span className={`chat-role chat-role-${m.role}`}>{m.role}</span>
          </span>
          {action?.(m.member)}
        </li>
      ))}
    </ul>
  );
}

export interface SpaceInviteDialogProps {
  isOpen: boolean;
  onClose(): void;
  spaceId: string;
  spaceIdHex?: string;
  spaceName: string;
}

/** The runtime's invite dialog as the forum acts: as the node identity. */
export function SpaceInviteDialog(props: SpaceInviteDialogProps): ReactNode {
  const identity = usePrivateSpaceIdentity();
  return <InviteModal identity={identity} {...props} />;
}

export function SpaceSettings({ isOpen, onClose, spaceId, spaceName }: SpaceSettingsProps): ReactNode {
  const navigate = useNavigate();
  const { identity, sign } = useNodeIdentity();
  const members = useSpaceMembers(isOpen ? spaceId : null, { logger });
  const leaver = useLeaveSpace({ logger });
  const [confirming, setConfirming] = useState(false);
  const [inviteOpen, setInviteOpen] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const leaving = leaver.leaving;

  const close = () => {
    if (leaving) return;
    setConfirming(false);
    setFailure(null);
    onClose();
  };
  // The invitation is a dialog of its own: this one lets go of the keys meanwhile.
  useDialogFocus(isOpen && !inviteOpen, dialog, { onEscape: close });
  if (!isOpen) return null;

  const leave = async () => {
    setFailure(null);
    if (!identity) {
      setFailure('Failed to leave space');
      return;
    }
    const done = await leaver.leave(spaceId, { publicKey: identity.publicKey, sign, seed: null });
    if (done) {
      setConfirming(false);
      onClose();
      navigate('/spaces');
    }
  };
  const shownError = failure ?? leaver.error;

  return (
    <>
      {!inviteOpen && (
        <div className="kv-backdrop chat-settings-backdrop" style={BACKDROP_STYLE} onClick={(e) => e.target === e.currentTarget && close()}>
          <div ref={dialog} className="kv-modal chat-settings" role="dialog" aria-modal="true" aria-labelledby="chat-settings-title">
            <div className="chat-settings-head">
              <h2 id="chat-settings-title">Space Settings</h2>
              <button type="button" className="kv-icon-button" aria-label="Close" disabled={leaving} onClick={close}>
                ×
              </button>
            </div>

            <section className="chat-settings-section">
              <h3>Space Info</h3>
              <dl className="chat-settings-info">
                <div>
                  <dt>Name</dt>
                  <dd>{spaceName}</dd>
                </div>
                <div>
                  <dt>ID</dt>
                  <dd className="kv-mono" title={spaceId}>
                    {spaceId.slice(0, 16)}...
                  </dd>
                </div>
              </dl>
            </section>

            <section className="chat-settings-section">
              <div className="chat-settings-row">
                <h3>Members ({members.members.length})</h3>
                <button type="button" className="kv-button" onClick={() => setInviteOpen(true)}>
                  Invite
                </button>
              </div>
              {members.loading && members.members.length === 0 ? (
                <p className="kv-muted">Loading members...</p>
              ) : members.error ? (
                <p className="kv-error-text" role="alert">
                  {members.error}
                </p>
              ) : (
                <MemberList members={members.members} upperAvatar />
              )}
            </section>

            <section className="chat-settings-section chat-danger">
              <h3>Danger Zone</h3>
              {confirming ? (
                <div className="chat-confirm">
                  <p>Are you sure you want to leave this space? You'll need a new invite to rejoin.</p>
                  <div className="chat-actions">
                    <button type="button" className="kv-button" disabled={leaving} onClick={() => setConfirming(false)}>
                      Cancel
                    </button>
                    <button type="button" className="kv-button chat-button-danger" disabled={leaving} onClick={() => void leave()}>
                      {leaving ? 'Leaving...' : 'Yes, Leave'}
                    </button>
                  </div>
                </div>
              ) : (
                <button type="button" className="kv-button kv-button-danger" onClick={() => setConfirming(true)}>
                  Leave Space
                </button>
              )}
              {shownError && (
                <p className="kv-error-text" role="alert">
                  {shownError}
                </p>
              )}
            </section>
          </div>
        </div>
      )}
      <SpaceInviteDialog
        isOpen={inviteOpen}
        onClose={() => {
          setInviteOpen(false);
          void members.refetch();
        }}
        spaceId={spaceId}
        spaceIdHex={spaceIdToHex(spaceId) ?? undefined}
        spaceName={spaceName}
      />
    </>
  );
}
