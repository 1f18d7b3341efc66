// The users the node knows by name: its search lists every named profile
// for an empty query. Discover shows them beside the active authors, so a
// user who has just joined is there before they write anything.
import { errorMessage, nodeKeys, useNodeQuery, useRpc, type NodeCaller, type NodeQueryOptions, type UserInfo } from 'korvalent-frontend';
import { useCallback } from 'react';

import { logger } from '../lib/logger';

const KNOWN_USERS_LIMIT = 100;

export interface KnownUsersValue {
  users: UserInfo[];
  loading: boolean;
  refetch(): void;
}

/** The named users, read anew by every view that mounts (and left when none shows them). */
const knownUsersQuery = (rpc: NodeCaller | null): NodeQueryOptions<UserInfo[]> => ({
  queryKey: [...nodeKeys.all, 'known_users', KNOWN_USERS_LIMIT],
  queryFn: async () => {
    try {
      const answer = await rpc!.call('search', { query: '', types: ['user'], limit: KNOWN_USERS_LIMIT, offset: 0 });
      return answer.results.flatMap((r) => (r.type === 'user' ? [r.data] : []));
    } catch (failure) {
      // The active authors still show; the named users are an addition.
      logger.warn('[KnownUsers] Failed to list users:', errorMessage(failure, ''));
      throw failure;
    }
  },
  enabled: rpc !== null,
  staleTime: 0,
  gcTime: 0,
});

const NO_USERS: UserInfo[] = [];

export function useKnownUsers(): KnownUsersValue {
  const { rpc, connected } = useRpc();
  const ready = Boolean(rpc && connected);
  const read = useNodeQuery(knownUsersQuery(ready ? rpc : null));
  const { refetch: readAgain } = read;
  const refetch = useCallback(() => {
    if (ready) void readAgain();
  }, [ready, readAgain]);
  // A failed read keeps the users already listed.
  return { users: read.data ?? NO_USERS, loading: read.isFetching, refetch };
}
