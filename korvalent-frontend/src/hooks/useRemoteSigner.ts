// Registers the active identity as the connection's remote signer, which
// sets `authReady` for the data hooks that wait for it. The forum's
// transport then signs every request through the node; the chat's never
// applies the signer (its registration only marks the identity as ready).
import { useEffect, useMemo } from 'react';

import { bytesToHex, readHexBytes } from '../shared/encoding';
import { useNodeIdentity } from '../providers/NodeIdentityProvider';
import { useRpc } from '../providers/RpcProvider';
import type { Signed } from '../sponsorship/market';
import type { IdentitySigner } from './useIdentitySigner';

/** The forum: the node identity, signing with sign_message. */
export function useNodeRemoteSigner(): void {
  const { rpc, connected, setRemoteSigner } = useRpc();
  const { identity } = useNodeIdentity();
  useEffect(() => {
    if (!rpc || !connected || !identity || !setRemoteSigner) return;
    setRemoteSigner(identity.publicKey, async (messageHex) => {
      try {
        const result = await rpc.call('sign_message', { message: messageHex });
        return typeof result?.signature === 'string' ? result.signature : null;
      } catch {
        return null;
      }
    });
  }, [rpc, connected, identity, setRemoteSigner]);
}

/** The node-held identity as the signer of signed operations: its key and sign_message; null until it has loaded. */
export function useNodeSigned(): Signed | null {
  const { identity, sign } = useNodeIdentity();
  return useMemo(() => (identity ? { publicKey: identity.publicKey, signer: { sign } } : null), [identity, sign]);
}

/** The chat: the active identity of its signer, node or browser. */
export function useSignerAsRemoteSigner(signer: IdentitySigner): void {
  const { rpc, connected, setRemoteSigner } = useRpc();
  const { hasIdentity, publicKey, sign } = signer;
  useEffect(() => {
    if (!rpc || !connected || !hasIdentity || !publicKey || !setRemoteSigner) return;
    setRemoteSigner(publicKey, async (messageHex) => {
      const bytes = readHexBytes(messageHex, messageHex.length / 2);
      const signature = bytes ? await sign(bytes) : null;
      return signature ? bytesToHex(signature) : null;
    });
  }, [rpc, connected, hasIdentity, publicKey, sign, setRemoteSigner]);
}
