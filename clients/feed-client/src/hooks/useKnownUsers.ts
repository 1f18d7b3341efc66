// The users the node knows by name: its search lists every named profile
// for an empty query. Discover shows them beside the active authors, so a
// user who has just joined is there before they write anything.
import { errorMessage, useRpc, type UserInfo } from 'korvalent-frontend';
import { useCallback, useEffect, useState } from 'react';

import { logger } from '../lib/logger';

const KNOWN_USERS_LIMIT = 100;

export interface KnownUsersValue {
  users: UserInfo[];
  loading: boolean;
  refetch(): void;
}

export function useKnownUsers(): KnownUsersValue {
  const { rpc, connected } = useRpc();
  const [users, setUsers] = useState<UserInfo[]>([]);
  const [loading, setLoading] = useState(false);
  const [round, setRound] = useState(0);

  useEffect(() => {
    if (!rpc || !connected) return;
    let current = true;
    setLoading(true);
    rpc
      .call('search', { query: '', types: ['user'], limit: KNOWN_USERS_LIMIT, offset: 0 })
      .then((answer) => {
        if (!current) return;
        setUsers(answer.results.flatMap((r) => (r.type === 'user' ? [r.data] : [])));
      })
      .catch((failure: unknown) => {
        // The active authors still show; the named users are an addition.
        if (current) logger.warn('[KnownUsers] Failed to list users:', errorMessage(failure, ''));
      })
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [rpc, connected, round]);

  const refetch = useCallback(() => setRound((n) => n + 1), []);
  return { users, loading, refetch };
}
