// Accepting an invitation to a private channel with a browser identity: the
// key box is opened first, and only with the key in hand is the acceptance
// signed and sent; the key then goes to the chat's key store.
import { useRpc, useSpaceKeyStore, type PendingInvite, type SpaceActor } from 'korvalent-frontend';
import { useMemo } from 'react';

import { acceptWithKey, type AcceptOutcome } from '../lib/privateChannels';

/** Null without a client. */
export function useAcceptChannelInvite(): ((actor: SpaceActor, invite: PendingInvite) => Promise<AcceptOutcome>) | null {
  const { rpc } = useRpc();
  const keys = useSpaceKeyStore();
  return useMemo(() => (rpc ? (actor: SpaceActor, invite: PendingInvite) => acceptWithKey(rpc, actor, invite, keys) : null), [rpc, keys]);
}
