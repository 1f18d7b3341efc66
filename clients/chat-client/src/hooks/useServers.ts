// The server rail's list: followed social spaces and the user's private
// spaces, seeded once per identity from where the user has posted, with
// unnamed spaces nudged for their names.
import { askSpaceName, errorMessage, spaceIdKey, useSignerIdentity, useNodeQueryClient, useRpc, type RawPrivateSpace } from 'korvalent-frontend';
import { useCallback, useEffect, useRef, useState } from 'react';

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

export function useServers(): ServersValue {
  const { rpc, connected } = useRpc();
  const client = useNodeQueryClient();
  const { identity } = useSignerIdentity();
  const key = identity?.publicKey ?? null;
  const [servers, setServers] = useState<Server[]>([]);
  const [loading, setLoading] = useState(false);
  const [loadedFor, setLoadedFor] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const nudgeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const fetchRef = useRef<() => Promise<void>>(async () => {});

  const refetch = useCallback(async () => {
    if (!rpc || !connected || !key) {
      setLoading(false);
      return;
    }
    setLoading(true);
    try {
      const listed = await listSocialSpaces(rpc);
      // Asked once per page life, whichever rail fetch saw the space first.
      const unnamed = listed.spaces.filter((s) => !s.name && askSpaceName(rpc, s.space_id, { client, lookupId: spaceIdKey(s.space_id) }));
      if (unnamed.length > 0) {
        if (nudgeTimer.current) clearTimeout(nudgeTimer.current);
        nudgeTimer.current = setTimeout(() => void fetchRef.current(), NAME_NUDGE_REFETCH_MS);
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
      setServers(buildRail(listed.spaces, followed, privateSpaces, await listHiddenIds(rpc, key)));
      setError(null);
      setLoadedFor(key);
    } catch (e) {
      const text = errorMessage(e, 'Failed to fetch servers');
      logger.warn('[Servers] fetch failed:', text);
      setError(text);
    } finally {
      setLoading(false);
    }
  }, [rpc, connected, key, client]);
  fetchRef.current = refetch;

  useEffect(() => {
    void refetch();
    if (!rpc || !connected) return;
    const timer = setInterval(() => void refetch(), RAIL_REFRESH_MS);
    return () => clearInterval(timer);
  }, [refetch, rpc, connected]);

  useEffect(
    () => () => {
      if (nudgeTimer.current) clearTimeout(nudgeTimer.current);
    },
    [],
  );

  return { servers, loading, loaded: key !== null && loadedFor === key, error, refetch };
}
