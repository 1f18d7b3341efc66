// Hiding a space from an identity's space lists. The node keeps the list of
// hidden spaces and leaves them out of its answers; what a client shows
// after a hide (a notice, a re-read of its lists) is its own.
import { useMemo } from 'react';

import { useRpc } from '../providers/RpcProvider';

/** Hides `spaceId` for `user`; rejects with the node's failure. Null without a client. */
export function useHideSpaceAction(): ((user: string, spaceId: string) => Promise<void>) | null {
  const { rpc } = useRpc();
  return useMemo(
    () =>
      rpc
        ? async (user: string, spaceId: string) => {
            await rpc.call('hide_space', { user, space_id: spaceId });
          }
        : null,
    [rpc],
  );
}
