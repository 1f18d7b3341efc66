// A community that grew out of a space, as its parent space's lineage lists it.
import { errorMessage, useNodeQuery, useRpc } from 'korvalent-frontend';
import { useEffect } from 'react';

import type { SpaceChildInfo } from '../lib/lineage';
import { logger } from '../lib/logger';
import { spaceLineageQuery, useLineageClient } from './useLineage';

export type CommunityRead =
  | { state: 'loading' }
  | { state: 'unavailable' }
  | { state: 'found'; parentName: string; community: SpaceChildInfo };

export function useCommunity(parentId: string, communityId: string): CommunityRead {
  const { rpc: connection } = useRpc();
  const rpc = useLineageClient();
  const read = useNodeQuery(spaceLineageQuery(parentId && communityId ? rpc : null, parentId));
  const answer = read.data;
  const community = read.isSuccess ? answer?.children?.find((child) => child.community_id === communityId) : undefined;
  const missing = read.isSuccess && !community;

  const { error, errorUpdatedAt, dataUpdatedAt } = read;
  useEffect(() => {
    if (error) logger.warn('[Community] get_space_lineage failed', errorMessage(error, String(error)));
  }, [error, errorUpdatedAt]);
  useEffect(() => {
    if (missing) logger.warn('[Community] The parent space lists no community with this id', communityId);
  }, [missing, communityId, dataUpdatedAt]);

  if (community) return { state: 'found', parentName: answer?.name ?? '', community };
  if (missing || read.isError) return { state: 'unavailable' };
  // Without a connection nothing will answer; with one, the read is on its way.
  return connection ? { state: 'loading' } : { state: 'unavailable' };
}
