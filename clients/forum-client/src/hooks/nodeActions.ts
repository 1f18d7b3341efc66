// The node calls that the forum's pages and components make outside the
// reading hooks. Pages never call the node themselves: they use these.
import {
  invalidateSpaceLists,
  nodeKeys,
  RPC_CODES,
  rpcErrorCode,
  useNodeQuery,
  useNodeQueryClient,
  useRpc,
  type NodeCaller,
  type NodeParams,
  type NodeQueryOptions,
  type NodeResult,
} from 'korvalent-frontend';
import { useCallback } from 'react';

import { logger } from '../lib/logger';

/** Reads every shown space list again (after this client changed a count or the list). */
export function useRefreshSpaceLists(): () => void {
  const client = useNodeQueryClient();
  return useCallback(() => void invalidateSpaceLists(client), [client]);
}

export type SpaceCheck = 'checking' | 'found' | 'missing';

/** Whether the node knows a space, read anew by every form that mounts (and left when none shows it). */
const spaceCheckQuery = (rpc: NodeCaller | null, spaceId: string): NodeQueryOptions<'found' | 'missing'> => ({
  queryKey: [...nodeKeys.all, 'space_check', spaceId],
  queryFn: () =>
    rpc!.call('list_space_posts', { space_id: spaceId, limit: 1, offset: 0 }).then(
      () => 'found' as const,
      (error: unknown) => {
        const code = rpcErrorCode(error);
        // Anything else (the node being away, say) leaves the form usable: the node decides at submission.
        return code === RPC_CODES.CONTENT_NOT_FOUND || code === RPC_CODES.INVALID_PARAMS ? 'missing' : 'found';
      },
    ),
  enabled: rpc !== null,
  staleTime: 0,
  gcTime: 0,
});

/** Whether the node knows the space: a one-item read, so that an unknown id never costs a mining run. */
export function useSpaceCheck(spaceId: string): SpaceCheck {
  const { rpc, connected } = useRpc();
  const read = useNodeQuery(spaceCheckQuery(rpc && connected ? rpc : null, spaceId));
  return read.isFetching ? 'checking' : (read.data ?? 'checking');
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
