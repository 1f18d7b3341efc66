// The node calls that the forum's pages and components make outside the
// reading hooks. Pages never call the node themselves: they use these.
import {
  invalidateSpaceLists,
  RPC_CODES,
  rpcErrorCode,
  useNodeQueryClient,
  useRpc,
  type NodeParams,
  type NodeResult,
} from 'korvalent-frontend';
import { useCallback, useEffect, useState } from 'react';

import { logger } from '../lib/logger';

/** Reads every shown space list again (after this client changed a count or the list). */
export function useRefreshSpaceLists(): () => void {
  const client = useNodeQueryClient();
  return useCallback(() => void invalidateSpaceLists(client), [client]);
}

export type SpaceCheck = 'checking' | 'found' | 'missing';

/** Whether the node knows the space: a one-item read, so that an unknown id never costs a mining run. */
export function useSpaceCheck(spaceId: string): SpaceCheck {
  const { rpc, connected } = useRpc();
  const [state, setState] = useState<SpaceCheck>('checking');
  useEffect(() => {
    if (!rpc || !connected) return;
    let live = true;
    setState('checking');
    rpc.call('list_space_posts', { space_id: spaceId, limit: 1, offset: 0 }).then(
      () => live && setState('found'),
      (error: unknown) => {
        if (!live) return;
        const code = rpcErrorCode(error);
        // Anything else (the node being away, say) leaves the form usable: the node decides at submission.
        setState(code === RPC_CODES.CONTENT_NOT_FOUND || code === RPC_CODES.INVALID_PARAMS ? 'missing' : 'found');
      },
    );
    return () => {
      live = false;
    };
  }, [rpc, connected, spaceId]);
  return state;
}

/** Sends a mined and signed space creation; null without a client. */
export function useCreateSpace(): ((request: NodeParams<'create_space'>) => Promise<NodeResult<'create_space'>>) | null {
  const { rpc } = useRpc();
  return rpc ? (request) => rpc.call('create_space', request) : null;
}

/** Hides a space for the identity; the space lists then read again. */
export function useHideSpace(): ((user: string, spaceId: string) => void) | null {
  const { rpc } = useRpc();
  const refresh = useRefreshSpaceLists();
  return rpc
    ? (user, spaceId) =>
        rpc
          .call('hide_space', { user, space_id: spaceId })
          .then(refresh)
          .catch((failure: unknown) => logger.error('[HideSpace] hide_space failed:', failure))
    : null;
}
