// A community that grew out of a space, as its parent space's lineage lists it.
import { errorMessage, useRpc } from 'korvalent-frontend';
import { useEffect, useState } from 'react';

import type { SpaceChildInfo } from '../lib/lineage';
import { logger } from '../lib/logger';
import { useLineageClient } from './useLineage';

export type CommunityRead =
  | { state: 'loading' }
  | { state: 'unavailable' }
  | { state: 'found'; parentName: string; community: SpaceChildInfo };

interface KeyedRead {
  key: string;
  read: CommunityRead;
}

export function useCommunity(parentId: string, communityId: string): CommunityRead {
  const { rpc: connection } = useRpc();
  const rpc = useLineageClient();
  const key = `${parentId}\n${communityId}`;
  const [read, setRead] = useState<KeyedRead | null>(null);

  useEffect(() => {
    if (!rpc || !parentId || !communityId) return;
    let live = true;
    rpc
      .call('get_space_lineage', { space_id: parentId })
      .then((answer) => {
        if (!live) return;
        const community = answer?.children?.find((child) => child.community_id === communityId);
        if (!community) {
          logger.warn('[Community] The parent space lists no community with this id', communityId);
          setRead({ key, read: { state: 'unavailable' } });
          return;
        }
        setRead({ key, read: { state: 'found', parentName: answer?.name ?? '', community } });
      })
      .catch((error: unknown) => {
        if (!live) return;
        logger.warn('[Community] get_space_lineage failed', errorMessage(error, String(error)));
        setRead({ key, read: { state: 'unavailable' } });
      });
    return () => {
      live = false;
    };
  }, [rpc, parentId, communityId, key]);

  if (read && read.key === key) return read.read;
  // Without a connection nothing will answer; with one, the read is on its way.
  return connection ? { state: 'loading' } : { state: 'unavailable' };
}

