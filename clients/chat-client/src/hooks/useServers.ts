// The server rail's list: followed social spaces and the user's private
// spaces, seeded once per identity from where the user has posted, with
// unnamed spaces nudged for their names.
import {
  askSpaceName,
  errorMessage,
  failedLast,
  nodeKeys,
  spaceIdKey,
  useSignerIdentity,
  useNodePoll,
  useNodeQueryClient,
  useRpc,
  type NodeCaller,
  type RawPrivateSpace,
} from 'korvalent-frontend';
import { useCallback, useMemo } from 'react';

import { logger } from '../lib/logger';
import { listFollowedIds, listHiddenIds, listSocialSpaces } from '../lib/nodeCalls';
import { buildRail, seedFlagKey, seedTargets, type Server } from '../lib/servers';

export const RAIL_REFRESH_MS = 30_000;
export const NAME_NUDGE_REFETCH_MS = 2_000;

export interface ServersValue {
  servers: Server[];
  loading: boolean;
  /** True once a fetch has answered for this key. */
  loaded: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

function readFlag(key: string): boolean {
  try {
    return localStorage.getItem(key) === '1';
  } catch {
    return false;
  }
}

function writeFlag(key: string): void {
  try {
    localStorage.setItem(key, '1');
  } catch {
    // Seeding may then run again on the next page; follows are idempotent.
  }
}

/** An identity's server rail, as every view of it shares it. */
export const serversKey = (identityKey: string) => [...nodeKeys.all, 'chat', 'servers', identityKey] as const;

/** One read of the rail; spaces it sees unnamed are nudged for their names and the rail read again a moment later. */
async function readServers(rpc: NodeCaller, key: string, client: ReturnType<typeof useNodeQueryClient>): Promise<Server[]> {
  try {
    const listed = await listSocialSpaces(rpc);
    // Asked once per page life, whichever rail fetch saw the space first.
    const unnamed = listed.spaces.filter((s) => !s.name && askSpaceName(rpc, s.space_id, { client, lookupId: spaceIdKey(s.space_id) }));
    if (unnamed.length > 0) {
      setTimeout(() => void client.invalidateQueries({ queryKey: serversKey(key), exact: true }), NAME_NUDGE_REFETCH_MS);
    }
    const followed = await listFollowedIds(rpc, key);
    const flag = seedFlagKey(key);
    if (followed.size === 0 && !readFlag(flag)) {
      try {
        const posts = await rpc.call('get_user_posts', { user_id: key, limit: 200, include_replies: true });
        const targets = seedTargets((posts?.items ?? []).map((i) => i.space_id), listed.spaces);
        await Promise.all(targets.map((id) => rpc.call('follow_space', { user: key, space_id: id }).catch(() => {})));
        for (const id of targets) followed.add(id);
      } catch {
        // Seeding is a convenience; the rail stands without it.
      }
      writeFlag(flag);
    }
    let privateSpaces: RawPrivateSpace[] = [];
    try {
      privateSpaces = (await rpc.call('get_my_private_spaces', { user: key }))?.spaces ?? [];
    } catch {
      privateSpaces = [];
    }
    return buildRail(listed.spaces, followed, privateSpaces, await listHiddenIds(rpc, key));
  } catch (e) {
    logger.warn('[Servers] fetch failed:', errorMessage(e, 'Failed to fetch servers'));
    throw e;
  }
}

const NO_SERVERS: Server[] = [];

export function useServers(): ServersValue {
  const { rpc, connected } = useRpc();
  const client = useNodeQueryClient();
  const { identity } = useSignerIdentity();
  const key = identity?.publicKey ?? null;
  const ready = Boolean(rpc && connected && key);

  const queryKey = useMemo(() => serversKey(key ?? ''), [key]);
  const read = useMemo(() => (ready ? () => readServers(rpc!, key!, client) : undefined), [ready, rpc, key, client]);
  const query = useNodePoll<Server[]>({ queryKey, queryFn: read, intervalMs: RAIL_REFRESH_MS });

  const refetch = useCallback(async () => {
    if (read) await client.refetchQueries({ queryKey, exact: true });
  }, [client, queryKey, read]);

  const error = failedLast(query) ? errorMessage(query.error, 'Failed to fetch servers') : null;
  return { servers: query.data ?? NO_SERVERS, loading: ready && query.isFetching, loaded: key !== null && query.data !== undefined, error, refetch };
}
