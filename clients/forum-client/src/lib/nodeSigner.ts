// The forum acts as the node-held identity: its key and the node's
// sign_message, in the shape the runtime's signed operations take.
import { useNodeIdentity, type Signed } from 'korvalent-frontend';
import { useMemo } from 'react';

export function useNodeSigned(): Signed | null {
  const { identity, sign } = useNodeIdentity();
  return useMemo(() => (identity ? { publicKey: identity.publicKey, signer: { sign } } : null), [identity, sign]);
}
