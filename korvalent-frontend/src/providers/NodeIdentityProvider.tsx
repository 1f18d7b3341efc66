// The identity the node holds, fetched when the connection comes up and
// again 500, 1,500 and 3,000 ms later while none is known (a node that was
// just started may still be loading it), and signing through the node.
import { useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { bytesToHex, readHexBytes } from '../shared/encoding';
import type { KorvalentRpc } from '../rpc/rpc';
import { useRpc } from './RpcProvider';
import { NodeIdentityContext, type NodeIdentity, type NodeIdentityContextValue } from './contexts';
import { errorMessage } from '../rpc/rpcErrors';

export type { NodeIdentity, NodeIdentityContextValue } from './contexts';

export const NODE_IDENTITY_RETRY_DELAYS_MS = [500, 1_500, 3_000] as const;

/** Signs through the node (sign_message); null when that is not possible. */
export async function signThroughNode(
  rpc: KorvalentRpc | null,
  connected: boolean,
  message: Uint8Array,
): Promise<Uint8Array | null> {
  if (!rpc || !connected) return null;
  try {
    const result = await rpc.call('sign_message', { message: bytesToHex(message) });
    return typeof result?.signature === 'string' ? readHexBytes(result.signature, 64) : null;
  } catch {
    return null;
  }
}

const OUTSIDE: NodeIdentityContextValue = {
  identity: null,
  isLoading: true,
  error: 'NodeIdentityProvider not found',
  sign: async () => null,
  refetch: () => {},
};


export function useNodeIdentity(): NodeIdentityContextValue {
  return useContext(NodeIdentityContext) ?? OUTSIDE;
}

export interface NodeIdentityProviderProps {
  /** False: do not fetch (the chat outside node mode). Default true. */
  enabled?: boolean;
  /** The error text of a failed fetch without a message (chat: "Failed to fetch node identity"). */
  failureText?: string;
  children?: ReactNode;
}

export function NodeIdentityProvider({
  enabled = true,
  failureText = 'Failed to fetch identity',
  children,
}: NodeIdentityProviderProps): ReactNode {
  const { rpc, connected } = useRpc();
  const [identity, setIdentity] = useState<NodeIdentity | null>(null);
  const [isLoading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const identityRef = useRef<NodeIdentity | null>(null);

  const fetchIdentity = useCallback(async () => {
    if (!rpc || !connected) return;
    setLoading(true);
    setError(null);
    let next: NodeIdentity | null = null;
    let failure: string | null = null;
    try {
      const info = await rpc.call('get_identity_info', {});
      if (info?.has_identity && info.public_key && info.address) {
        next = { publicKey: info.public_key, address: info.address };
      } else {
        failure = 'Node has no identity loaded';
      }
    } catch (e) {
      failure = errorMessage(e, failureText);
    }
    identityRef.current = next;
    setIdentity(next);
    setError(failure);
    setLoading(false);
  }, [rpc, connected, failureText]);

  useEffect(() => {
    if (!enabled || !rpc || !connected) return;
    void fetchIdentity();
    const timers = NODE_IDENTITY_RETRY_DELAYS_MS.map((delay) =>
      setTimeout(() => {
        if (!identityRef.current) void fetchIdentity();
      }, delay),
    );
    return () => timers.forEach(clearTimeout);
  }, [enabled, rpc, connected, fetchIdentity]);

  const sign = useCallback(
    (message: Uint8Array) => (identityRef.current ? signThroughNode(rpc, connected, message) : Promise.resolve(null)),
    [rpc, connected],
  );
  const refetch = useCallback(() => void fetchIdentity(), [fetchIdentity]);
  const value = useMemo(
    () => ({ identity, isLoading, error, sign, refetch }),
    [identity, isLoading, error, sign, refetch],
  );
  return <NodeIdentityContext.Provider value={value}>{children}</NodeIdentityContext.Provider>;
}
