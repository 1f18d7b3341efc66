// Who the private-space views act as, and in which regime: node mode (the
// node holds the identity and the keys) or browser mode (the seed is here).
// A client decides by whether it runs in the shell page (its identity is
// then always the node's) or by the identity mode, as its profile says.
import { useMemo } from 'react';

import { useClientProfile } from '../../client/profile';
import { useIdentitySigner } from '../../hooks/useIdentitySigner';
import { useCurrentStoredIdentity } from '../../hooks/useStoredKeypair';
import { isEmbedded } from '../../shared/embedding';
import { readHexBytes } from '../../shared/encoding';
import type { SpaceActor } from '../../privateSpaces/privateSpaces';
import { useNodeIdentity } from '../../providers/NodeIdentityProvider';
import type { PrivateSpaceViewOptions } from './options';

export interface PrivateSpaceIdentity {
  mode: 'node' | 'browser';
  /** Null without a usable identity for the mode. */
  actor: SpaceActor | null;
  loading: boolean;
}

/** The client's private-space views (only the clients with private spaces mount them). */
export function usePrivateSpaceViews(): { views: Readonly<PrivateSpaceViewOptions> } {
  return { views: useClientProfile().privateSpaceViews };
}

export function usePrivateSpaceIdentity(): PrivateSpaceIdentity {
  const node = useNodeIdentity();
  const profile = useClientProfile();
  const { modeFrom } = profile.privateSpaceViews;
  const signer = useIdentitySigner(profile.identitySigner);
  const stored = useCurrentStoredIdentity();
  return useMemo<PrivateSpaceIdentity>(() => {
    if (modeFrom === 'embedding') {
      const id = node.identity;
      return {
        mode: isEmbedded() ? 'node' : 'browser',
        actor: id ? { publicKey: id.publicKey, sign: node.sign, seed: null } : null,
        loading: node.isLoading && !id,
      };
    }
    const mode = signer.mode === 'browser' ? 'browser' : 'node';
    if (!signer.publicKey || !signer.hasIdentity) return { mode, actor: null, loading: signer.loading };
    const seed = mode === 'browser' && stored.identity?.seed ? readHexBytes(stored.identity.seed, 32) : null;
    return { mode, actor: { publicKey: signer.publicKey, sign: signer.sign, seed }, loading: signer.loading };
  }, [modeFrom, node, signer, stored.identity]);
}
