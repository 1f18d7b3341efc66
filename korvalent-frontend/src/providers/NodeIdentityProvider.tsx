// The identity the node holds, fetched when the connection comes up and
// again 500, 1,500 and 3,000 ms later while none is known (a node that was
// just started may still be loading it), and signing through the node. The
// identity is read through the cache of node reads.
import { useQuery } from '@tanstack/react-query';
import { useCallback, useContext, useEffect, useMemo, type ReactNode } from 'react';

import { bytesToHex, readHexBytes } from '../shared/encoding';
import type { KorvalentRpc } from '../rpc/rpc';
import { useRpc } from './RpcProvider';
import { NodeIdentityContext, type NodeIdentity, type NodeIdentityContextValue } from './contexts';
import { errorMessage } from '../rpc/rpcErrors';
import { nodeKeys, nodeQueries, useNodeQueryClient } from '../reads/nodeQueries';
import { failedLast, readAgain, useReadAgainOn } from '../reads/useNodePoll';
import type { NodeIdentityInfo } from '../types/node';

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

/** The identity in the node's answer, or null when it has none loaded. */
function identityOf(info: NodeIdentityInfo | undefined): NodeIdentity | null {
  return info?.has_identity && info.public_key && info.address ? { publicKey: info.public_key, address: info.address } : null;
}

export function NodeIdentityProvider({
  enabled = true,
  failureText = 'Failed to fetch identity',
  children,
}: NodeIdentityProviderProps): ReactNode {
  const { rpc, connected } = useRpc();
  const client = useNodeQueryClient();
  const usable = !!rpc && connected;
  // Asked for when enabled; a refetch asks whenever connected.
  const query = useQuery({ ...nodeQueries.nodeIdentity(usable ? rpc : null), enabled }, client);
  const key = nodeKeys.nodeIdentity();

  // A new connection reads again at once, and again after each delay while the node has none.
  useReadAgainOn(key, enabled && usable, rpc);
  useEffect(() => {
    if (!enabled || !usable) return;
    const timers = NODE_IDENTITY_RETRY_DELAYS_MS.map((delay) =>
      setTimeout(() => {
        if (!identityOf(client.getQueryData<NodeIdentityInfo>(key))) readAgain(client, key);
      }, delay),
    );
    return () => timers.forEach(clearTimeout);
    // key: the same for every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled, usable, rpc, client]);

  // A failed read leaves no identity; an error shows once a read has ended.
  const failed = failedLast(query);
  const identity = useMemo(() => (failed ? null : identityOf(query.data)), [failed, query.data]);
  const answered = query.dataUpdatedAt > 0 || query.errorUpdatedAt > 0;
  let error: string | null = null;
  if (!query.isFetching && failed) error = errorMessage(query.error, failureText);
  else if (!query.isFetching && answered && !identity) error = 'Node has no identity loaded';

  const sign = useCallback(
    (message: Uint8Array) => (identity ? signThroughNode(rpc, connected, message) : Promise.resolve(null)),
    [identity, rpc, connected],
  );
  const { refetch: readNow } = query;
  const refetch = useCallback(() => {
    if (usable) void readNow();
  }, [usable, readNow]);
  const isLoading = query.isFetching || !answered;
  const value = useMemo(
    () => ({ identity, isLoading, error, sign, refetch }),
    [identity, isLoading, error, sign, refetch],
  );
  return <NodeIdentityContext.Provider value={value}>{children}</NodeIdentityContext.Provider>;
}
