// The sidebar's private channels of a browser identity: invitations to
// answer and the channels one is a member of (a click opens the members).
// With the node's identity (node mode) there is nothing here: the node
// holds those keys and the rail lists its private servers.
import {
  decryptSpaceName,
  errorMessage,
  readHexBytes,
  useDeclineInvite,
  useMyInvites,
  usePrivateChannelKeys,
  usePrivateSpaceIdentity,
  usePrivateSpaces,
  useSpaceKeyStore,
  useToast,
  type PendingInvite,
  type PrivateSpaceInfo,
} from 'korvalent-frontend';
import { useEffect, useMemo, useState, type ReactNode } from 'react';

import { logger } from '../../lib/logger';
import { useAcceptChannelInvite } from '../../hooks/useAcceptChannelInvite';
import { IDENTITY_REQUIRED, roleLabel, shortKey } from '../../lib/privateChannels';
import { MembersPanel } from './MembersPanel';
import '../../private.css';

/** The channels' real names, where the key store or the sealed name gives one. */
function useChannelNames(spaces: readonly PrivateSpaceInfo[], getName: (id: string) => string | null, getKey: (id: string) => Uint8Array | null): ReadonlyMap<string, string> {
  const [names, setNames] = useState<ReadonlyMap<string, string>>(new Map());
  useEffect(() => {
    let live = true;
    void (async () => {
      const next = new Map<string, string>();
      for (const s of spaces) {
        const stored = getName(s.spaceId);
        if (stored) {
          next.set(s.spaceId, stored);
          continue;
        }
        const key = getKey(s.spaceId);
        const sealed = s.encryptedName && /^[0-9a-f]*$/i.test(s.encryptedName) ? readHexBytes(s.encryptedName, s.encryptedName.length / 2) : null;
        const opened = key && sealed ? await decryptSpaceName(sealed, key).catch(() => null) : null;
        if (opened) next.set(s.spaceId, opened);
      }
      if (live) setNames(next);
    })();
    return () => {
      live = false;
    };
  }, [spaces, getName, getKey]);
  return names;
}

export function PrivateChannelsSection(): ReactNode {
  const identity = usePrivateSpaceIdentity();
  const browserKey = identity.mode === 'browser' && identity.actor?.seed ? identity.actor.publicKey : null;
  const acceptInvite = useAcceptChannelInvite();
  const keys = usePrivateChannelKeys(browserKey);
  const store = useSpaceKeyStore();
  const adoption = useMemo(() => (identity.actor?.seed ? { keys: store, seed: identity.actor.seed } : undefined), [identity.actor, store]);
  const spaces = usePrivateSpaces(browserKey, { logger, ...(adoption ? { adoptRotatedKeys: adoption } : {}) });
  const invites = useMyInvites(browserKey, { logger });
  const decliner = useDeclineInvite({ logger });
  const toast = useToast();
  const [open, setOpen] = useState(true);
  const [busy, setBusy] = useState<string | null>(null);
  const [managing, setManaging] = useState<PrivateSpaceInfo | null>(null);
  const getName = useMemo(() => (id: string) => keys.getChannelKeyInfo(id)?.channelName ?? null, [keys]);
  const names = useChannelNames(spaces.spaces, getName, keys.getChannelKey);
  // A failed decline's own text reaches the hook's state after the call
  // returns: it is shown from the render that holds it.
  const [declineFailed, setDeclineFailed] = useState(0);
  const declineError = decliner.error;
  useEffect(() => {
    if (declineFailed > 0) toast.error(declineError ?? 'Failed to decline invite');
    // Once per failure, with the text of the render that counted it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [declineFailed]);

  if (!browserKey) return null;

  const accept = async (invite: PendingInvite) => {
    if (!identity.actor?.seed || !acceptInvite) return void toast.error(IDENTITY_REQUIRED);
    setBusy(invite.inviteHash);
    try {
      const outcome = await acceptInvite(identity.actor, invite);
      if (!outcome.ok) return void toast.error(outcome.error);
      toast.success('Invite accepted! You joined the private channel.');
      await Promise.all([invites.refetch(), spaces.refetch()]);
    } catch (caught) {
      toast.error(errorMessage(caught, 'Failed to accept invite'));
    } finally {
      setBusy(null);
    }
  };
  const decline = async (invite: PendingInvite) => {
    if (!identity.actor) return;
    setBusy(invite.inviteHash);
    try {
      if (await decliner.decline(invite.inviteHash, identity.actor)) {
        toast.info('Invite declined.');
        await invites.refetch();
      } else setDeclineFailed((n) => n + 1);
    } finally {
      setBusy(null);
    }
  };

  const pending = invites.invites.length;
  // The open panel follows the listing: a kick raises the version it starts from.
  const managingNow = managing ? (spaces.spaces.find((s) => s.spaceId === managing.spaceId) ?? managing) : null;
  return (
    <section className="chat-private" aria-label="Private channels">
      <button type="button" className="chat-category-head" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <span aria-hidden="true">{open ? '▾' : '▸'}</span> Private Channels
        {pending > 0 && (
          <span className="chat-unread-badge" title={`${pending} pending invite(s)`}>
            {pending}
          </span>
        )}
      </button>
      {open && (
        <ul>
          {invites.invites.map((inv) => (
            <li key={inv.inviteHash} className="chat-private-invite">
              <span>Channel invite</span>
              <span className="kv-muted" title={inv.inviter}>{`from ${shortKey(inv.inviter)}`}</span>
              <div className="kv-actions">
                <button type="button" className="kv-button kv-button-primary" title="Accept invite" aria-label="Accept invite" disabled={busy !== null} onClick={() => void accept(inv)}>
                  {busy === inv.inviteHash ? '...' : 'Accept'}
                </button>
                <button type="button" className="kv-button" title="Decline invite" aria-label="Decline invite" disabled={busy !== null} onClick={() => void decline(inv)}>
                  Decline
                </button>
              </div>
            </li>
          ))}
          {spaces.spaces.map((s) => {
            const badge = roleLabel(s.role);
            return (
              <li key={s.spaceId}>
                <button type="button" className="chat-private-row" title={`${s.memberCount} member(s) — click to manage`} onClick={() => setManaging(s)}>
                  <span aria-hidden="true">🔒</span>
                  <span className="chat-private-name">{names.get(s.spaceId) ?? shortKey(s.spaceIdBech32 || s.spaceId)}</span>
                  {badge && <span className="chat-role">{badge}</span>}
                </button>
              </li>
            );
          })}
          {pending === 0 && spaces.spaces.length === 0 && <li className="kv-muted chat-sidebar-empty">No private channels or invites</li>}
        </ul>
      )}
      {managingNow && (
        <MembersPanel
          spaceId={managingNow.spaceId}
          channelName={names.get(managingNow.spaceId)}
          myRole={managingNow.role}
          keyVersion={Math.max(managingNow.keyVersion, keys.getChannelKeyInfo(managingNow.spaceId)?.keyVersion ?? 0)}
          onClose={() => setManaging(null)}
          onKicked={() => void spaces.refetch()}
        />
      )}
    </section>
  );
}
