// The create page of the forum ("/spaces/new/private") and the feed
// ("/create-private-space"): a name (the feed also a description), created
// by the node in node mode or here with a fresh key in browser mode.
import { useState, type FormEvent, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router-dom';

import { useCreatePrivateSpace } from '../../hooks/usePrivateSpaceActions';
import type { SpaceKeyStore } from '../../privateSpaces/spaceKeyStore';
import { NODE_HELD_SEED_ERROR } from '../../hooks/clientIdentity';
import { usePrivateSpaceViews, type PrivateSpaceIdentity } from './identity';
import { PrivateSpaceStyles } from './styles';
import { errorMessage } from '../../rpc/rpcErrors';

export type Notify = (text: string, kind: 'success' | 'error' | 'info' | 'warning') => void;

export interface CreatePrivateSpaceProps {
  identity: PrivateSpaceIdentity;
  /** The feed: false when the account is known to have no sponsor. */
  isSponsored?: boolean | null;
  notify?: Notify;
  keys?: SpaceKeyStore;
}

const NO_SPONSOR = 'You need a sponsor before you can create a space. Redeem an invite or request sponsorship first.';
const NO_ID = 'Space creation failed: no space ID returned';

export function CreatePrivateSpace({ identity, isSponsored, notify, keys }: CreatePrivateSpaceProps): ReactNode {
  const { views } = usePrivateSpaceViews();
  const navigate = useNavigate();
  const { createSpace, createSpaceManaged } = useCreatePrivateSpace({ keys });
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { create } = views;

  if (identity.mode === 'browser' && !identity.actor && !identity.loading) {
    return (
      <div className="kv-ps kv-ps-card">
        <PrivateSpaceStyles />
        <h1>Create Private Space</h1>
        <p>You need an identity to create private spaces.</p>
        <Link to="/identity">Create Identity</Link>
      </div>
    );
  }

  const fail = (text: string) => {
    setError(text);
    if (views.announces) notify?.(text, 'error');
  };

  const done = (hex: string, bech32: string) => {
    if (views.announces) notify?.('Private space created!', 'success');
    if (create.opensAt === 'space') {
      navigate(`/space/${hex}`);
    } else {
      navigate(`/chat/${bech32 || hex}`);
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) {
      setError('Please enter a space name');
      return;
    }
    if (create.refusesUnsponsored && isSponsored === false) {
      fail(NO_SPONSOR);
      return;
    }
    setError(null);
    setWorking(true);
    try {
      if (identity.mode === 'node') {
        const created = await createSpaceManaged(trimmed, create.asksDescription ? description.trim() || null : null);
        if (!created.spaceId) throw new Error(NO_ID);
        done(created.spaceId, created.spaceIdBech32);
      } else if (!views.hasBrowserSeed) {
        throw new Error(NODE_HELD_SEED_ERROR);
      } else {
        if (!identity.actor?.seed) throw new Error('No identity available');
        const created = await createSpace(trimmed, identity.actor);
        if (!created) throw new Error(NO_ID);
        done(created.spaceId, created.spaceIdBech32);
      }
    } catch (caught) {
      fail(errorMessage(caught, 'Failed to create space'));
    } finally {
      setWorking(false);
    }
  };

  return (
    <form className="kv-ps kv-ps-card" onSubmit={submit} aria-busy={working}>
      <PrivateSpaceStyles />
      <h1>Create Private Space</h1>
      <label htmlFor="kv-ps-name">Space Name</label>
      <input
        id="kv-ps-name"
        value={name}
        maxLength={100}
        autoFocus
        placeholder="e.g., Project Team, Gaming Group..."
        onChange={(e) => setName(e.target.value)}
      />
      <p className="kv-hint">Only members can see the space name (encrypted)</p>
      {create.asksDescription && (
        <>
          <label htmlFor="kv-ps-description">Description (optional)</label>
          <textarea
            id="kv-ps-description"
            value={description}
            maxLength={500}
            placeholder="What is this space for?"
            onChange={(e) => setDescription(e.target.value)}
          />
        </>
      )}
      <div className="kv-notice">
        <strong>End-to-end encrypted</strong>
        <p className="kv-hint">All content in this space will be encrypted with a key only members have access to.</p>
      </div>
      {error && (
        <p className="kv-error" role="alert">
          {error}
        </p>
      )}
      <div className="kv-actions">
        <button type="button" onClick={() => navigate(create.cancelTo)}>
          Cancel
        </button>
        <button type="submit" className="kv-primary" disabled={working || !name.trim()}>
          {working ? 'Creating...' : 'Create Space'}
        </button>
      </div>
    </form>
  );
}
