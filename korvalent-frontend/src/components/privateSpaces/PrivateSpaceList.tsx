// The sidebar section of the account's private spaces, in one of two forms
// the profile picks: the invitations with accept and decline, then the
// spaces (named by the node or by the stored key, each opening its chat);
// or the spaces of the node's list or the key store, by mode, each with a
// follow button.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Link, useLocation } from 'react-router-dom';

import { useAcceptInvite, useDeclineInvite } from '../../hooks/usePrivateSpaceActions';
import { usePrivateSpaceKeys } from '../../hooks/usePrivateSpaceKeys';
import { usePrivateSpaceInvites, usePrivateSpaces } from '../../hooks/usePrivateSpaceLists';
import { readHexBytes } from '../../shared/encoding';
import { decryptSpaceName } from '../../encryption/encryption';
import type { PendingInvite, PrivateSpaceInfo } from '../../privateSpaces/privateSpaces';
import { toUnixSeconds } from '../../shared/records';
import { sameSpaceId, spaceIdToBech32 } from '../../ids/spaceIds';
import type { SpaceKeyStore } from '../../privateSpaces/spaceKeyStore';
import { formatAge } from '../../shared/time';
import { usePrivateSpaceViews, type PrivateSpaceIdentity } from './identity';
import { PrivateSpaceStyles } from './styles';

/** "just now" under a minute, else minutes, hours or days ago. */
export function inviteAge(createdAtMs: number, nowMs: number = Date.now()): string {
  return formatAge(Math.floor((nowMs - createdAtMs) / 1000), { largest: 'day' });
}

/** The label of a space without a name: six characters of the "sp1" id after its prefix. */
export function unnamedSpaceLabel(space: Pick<PrivateSpaceInfo, 'spaceId' | 'spaceIdBech32'>): string {
  const bech32 = space.spaceIdBech32 || spaceIdToBech32(space.spaceId) || space.spaceId;
  const body = bech32.startsWith('sp1') ? bech32.slice(3) : bech32;
  return `Private Space ${body.slice(0, 6)}`;
}

const PeopleIcon = () => (
  <span aria-hidden="true" role="presentation">
    👥
  </span>
);
const LockIcon = () => (
  <span aria-hidden="true" role="presentation">
    🔒
  </span>
);

/** Names for the spaces: the node's, else the encrypted name opened with the stored key. */
function useSpaceNames(spaces: readonly PrivateSpaceInfo[], getKey: (id: string) => Uint8Array | null, revision: number) {
  const [names, setNames] = useState<Record<string, string>>({});
  useEffect(() => {
    let live = true;
    void (async () => {
      const out: Record<string, string> = {};
      for (const space of spaces) {
        if (space.name) {
          out[space.spaceId] = space.name;
          continue;
        }
        const key = getKey(space.spaceId);
        const bytes = space.encryptedName && space.encryptedName.length % 2 === 0
          ? readHexBytes(space.encryptedName, space.encryptedName.length / 2)
          : null;
        if (key && bytes) {
          const name = await decryptSpaceName(bytes, key);
          if (name !== null) out[space.spaceId] = name;
          else console.warn('Failed to decrypt space name:', space.spaceId);
        }
      }
      if (live) setNames(out);
    })();
    return () => {
      live = false;
    };
  }, [spaces, getKey, revision]);
  return names;
}

export interface PrivateSpaceListProps {
  identity: PrivateSpaceIdentity;
  keys?: SpaceKeyStore;
  /** The list with invitations: milliseconds now, for the invitations' ages (tests). */
  now?: () => number;
  /** The list with follow buttons: what the account follows (without it, no buttons). */
  follows?: SpaceFollows;
}

function InvitationsSpaceList({ identity, keys, now = Date.now }: PrivateSpaceListProps): ReactNode {
  const account = identity.actor?.publicKey ?? null;
  const spaces = usePrivateSpaces(account);
  const invites = usePrivateSpaceInvites(account);
  const store = usePrivateSpaceKeys(account, { store: keys });
  const names = useSpaceNames(spaces.spaces, store.getSpaceKey, store.spaceCount);
  const accepter = useAcceptInvite({ keys });
  const decliner = useDeclineInvite({ keys });
  const [busy, setBusy] = useState<{ hash: string; what: 'accept' | 'decline' } | null>(null);
  // A space created or joined on another page opens its chat: the list,
  // read once, takes it in then (once per space, so that a space the
  // account is not in asks only once).
  const { pathname } = useLocation();
  const open = /^\/chat\/([^/]+)$/.exec(pathname)?.[1] ?? null;
  const listed = open !== null && spaces.spaces.some((s) => sameSpaceId(s.spaceId, open));
  const asked = useRef<string | null>(null);
  const refetchSpaces = spaces.refetch;
  useEffect(() => {
    if (open === null || listed || asked.current === open) return;
    asked.current = open;
    void refetchSpaces();
  }, [open, listed, refetchSpaces]);

  if (!identity.actor) {
    return (
      <section className="kv-ps">
        <PrivateSpaceStyles />
        <p className="kv-hint">{identity.loading ? 'Loading...' : 'Create an identity to access private spaces'}</p>
      </section>
    );
  }
  const actor = identity.actor;

  const act = async (invite: PendingInvite, what: 'accept' | 'decline') => {
    setBusy({ hash: invite.inviteHash, what });
    try {
      if (what === 'accept') {
        if (await accepter.accept(invite, actor)) await Promise.all([spaces.refetch(), invites.refetch()]);
      } else if (await decliner.decline(invite.inviteHash, actor)) {
        await invites.refetch();
      }
    } finally {
      setBusy(null);
    }
  };

  const errors = [spaces.error, invites.error, accepter.error, decliner.error].filter((e): e is string => !!e);
  const nothingYet = spaces.loading && spaces.spaces.length === 0 && invites.invites.length === 0;

  return (
    <section className="kv-ps" aria-label="Private Spaces">
      <PrivateSpaceStyles />
      {nothingYet && <p className="kv-hint">Loading...</p>}
      {invites.invites.length > 0 && (
        <div>
          <h3>Invites ({invites.invites.length})</h3>
          <ul className="kv-list">
            {invites.invites.map((invite) => {
              const mine = busy?.hash === invite.inviteHash;
              return (
                <li key={invite.inviteHash} className="kv-ps-card kv-ps-invite">
                  <div>
                    From: <span className="kv-mono">{invite.inviter.slice(0, 8)}...</span>{' '}
                    <span className="kv-hint">{inviteAge(toUnixSeconds(invite.createdAt) * 1000, now())}</span>
                  </div>
                  {invite.message && <p className="kv-hint">{invite.message}</p>}
                  <div className="kv-actions kv-ps-actions-start">
                    <button type="button" className="kv-primary" disabled={busy !== null} onClick={() => void act(invite, 'accept')}>
                      {mine && busy?.what === 'accept' ? 'Accepting...' : 'Accept'}
                    </button>
                    <button type="button" disabled={busy !== null} onClick={() => void act(invite, 'decline')}>
                      {mine && busy?.what === 'decline' ? 'Declining...' : 'Decline'}
                    </button>
                  </div>
                </li>
              );
            })}
          </ul>
        </div>
      )}
      <div className="kv-ps-head">
        <h3>Private Spaces</h3>
        <Link to="/spaces/new/private" title="Create Private Space" aria-label="Create Private Space">
          +
        </Link>
      </div>
      {!nothingYet && spaces.spaces.length === 0 && (
        <div>
          <p className="kv-hint">No private spaces yet</p>
          <Link to="/spaces/new/private">Create Private Space</Link>
        </div>
      )}
      <ul className="kv-list">
        {spaces.spaces.map((space) => (
          <li key={space.spaceId}>
            <Link className="kv-row" to={`/chat/${space.spaceIdBech32 || space.spaceId}`}>
              <PeopleIcon />
              <span className="kv-ps-grow">{names[space.spaceId] ?? unnamedSpaceLabel(space)}</span>
              <span className="kv-hint">{space.memberCount}</span>
            </Link>
          </li>
        ))}
      </ul>
      {errors.map((e) => (
        <p key={e} className="kv-error" role="alert">
          {e}
        </p>
      ))}
    </section>
  );
}

export interface SpaceFollows {
  isFollowing(spaceIdHex: string): boolean;
  toggleFollow(spaceIdHex: string, name: string): void;
}

interface FollowableRow {
  spaceId: string;
  name: string | undefined;
}

function FollowableSpaceList({ identity, keys, follows }: PrivateSpaceListProps): ReactNode {
  const location = useLocation();
  const nodeAccount = identity.mode === 'node' ? identity.actor?.publicKey ?? null : null;
  const browserAccount = identity.mode === 'browser' && identity.actor?.seed ? identity.actor.publicKey : null;
  const spaces = usePrivateSpaces(nodeAccount);
  const store = usePrivateSpaceKeys(browserAccount, { store: keys });
  if (!nodeAccount && !browserAccount) return null;

  const rows: FollowableRow[] = nodeAccount
    ? spaces.spaces.map((s) => ({ spaceId: s.spaceId, name: s.name }))
    : store.listMyPrivateSpaces().map((e) => ({ spaceId: e.spaceId, name: e.spaceName }));
  const loading = nodeAccount ? spaces.loading && rows.length === 0 : store.loading;
  const error = nodeAccount ? spaces.error : store.error;

  return (
    <section className="kv-ps" aria-label="Private Spaces">
      <PrivateSpaceStyles />
      <div className="kv-ps-head">
        <h3>Private Spaces</h3>
        <Link to="/create-private-space" title="Create Private Space" aria-label="Create Private Space">
          +
        </Link>
      </div>
      {loading ? (
        <p className="kv-hint">Loading private spaces...</p>
      ) : rows.length === 0 ? (
        <div>
          <p className="kv-hint">No private spaces yet.</p>
          <Link to="/create-private-space">Create One</Link>
        </div>
      ) : (
        <ul className="kv-list">
          {rows.map((row) => {
            const label = row.name || `Space ${row.spaceId.slice(0, 12)}...`;
            const path = `/space/${row.spaceId}`;
            const following = follows?.isFollowing(row.spaceId) ?? false;
            return (
              <li key={row.spaceId} className={`kv-row${location.pathname === path ? ' kv-active' : ''}`}>
                <Link to={path} className="kv-ps-grow" aria-current={location.pathname === path ? 'page' : undefined}>
                  <LockIcon /> {label}
                </Link>
                {follows && (
                  <button
                    type="button"
                    title={following ? 'Following — remove from your feed' : 'Follow — show in your feed'}
                    onClick={() => follows.toggleFollow(row.spaceId, label)}
                  >
                    {following ? 'Following' : 'Follow'}
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {error && (
        <p className="kv-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}

export function PrivateSpaceList(props: PrivateSpaceListProps): ReactNode {
  const { views } = usePrivateSpaceViews();
  return views.list === 'follows' ? <FollowableSpaceList {...props} /> : <InvitationsSpaceList {...props} />;
}
