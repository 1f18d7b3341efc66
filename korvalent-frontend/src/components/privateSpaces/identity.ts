// Who the private-space views act as, and in which regime: node mode (the
// node holds the identity and the keys) or browser mode (the seed is here).
// The forum decides by whether it runs in the shell page (its identity is
// always the node's); the feed and the chat by the identity mode.
import { useMemo } from 'react';

import { IDENTITY_SIGNER_CLIENT_OPTIONS, useIdentitySigner } from '../../hooks/useIdentitySigner';
import { useCurrentStoredIdentity } from '../../hooks/useStoredKeypair';
import { isEmbedded } from '../../lib/embedding';
import { readHexBytes } from '../../lib/encoding';
import type { SpaceActor } from '../../lib/privateSpaces';
import { useNodeIdentity } from '../../providers/NodeIdentityProvider';
import { PRIVATE_SPACE_VIEW_CLIENT_OPTIONS } from './options';

export interface PrivateSpaceIdentity {
  mode: 'node' | 'browser';
  /** Null without a usable identity for the mode. */
  actor: SpaceActor | null;
  loading: boolean;
}

export const FORUM_SEED_ERROR =
  'Seed is not available - identity private key is managed by the node. Private spaces require node-side key derivation (not yet implemented).';

export function usePrivateSpaceIdentity(client: keyof typeof PRIVATE_SPACE_VIEW_CLIENT_OPTIONS): PrivateSpaceIdentity {
  const node = useNodeIdentity();
  const { modeFrom } = PRIVATE_SPACE_VIEW_CLIENT_OPTIONS[client];
  const signer = useIdentitySigner(IDENTITY_SIGNER_CLIENT_OPTIONS[client]);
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
