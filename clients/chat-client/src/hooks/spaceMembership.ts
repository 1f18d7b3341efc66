// The spaces a chat identity takes part in: the named public spaces to
// browse with whether the identity follows each, and following or leaving
// one. Private servers are joined with the runtime's invite hooks.
import { errorMessage, spaceIdKey, useNodeQueryClient, useNodeRead, useRpc, useToast } from 'korvalent-frontend';
import { useCallback, useEffect, useMemo } from 'react';

import { listFollowedIds, listSocialSpaces } from '../lib/nodeCalls';

export interface BrowsedSpace {
  id: string;
  name: string;
  postCount: number;
  followed: boolean;
}

/** Follows (`follow`) or leaves a space for `user`; rejects with the node's failure. Null without a client. */
export function useFollowSpaceAction(): ((user: string, spaceId: string, follow: boolean) => Promise<void>) | null {
  const { rpc } = useRpc();
  return useMemo(
    () =>
      rpc
        ? async (user: string, spaceId: string, follow: boolean) => {
            await rpc.call(follow ? 'follow_space' : 'unfollow_space', { user, space_id: spaceId });
          }
        : null,
    [rpc],
  );
}

const NO_ROWS: BrowsedSpace[] = [];

export interface SpaceDirectory {
  /** The named social spaces, the busiest first. */
  rows: BrowsedSpace[];
  loading: boolean;
  /** Shows a change the node took (a follow or a leave) without reading the list again. */
  setFollowed(spaceId: string, followed: boolean): void;
}

/** Read each time the browser opens; a failed read is told in a notice and keeps the rows shown. */
export function useSpaceDirectory(open: boolean, user: string | null): SpaceDirectory {
  const { rpc, connected } = useRpc();
  const client = useNodeQueryClient();
  const toast = useToast();
  const queryKey = useMemo(() => ['node', 'chat', 'space-directory', user ?? ''], [user]);
  const listing = useNodeRead<BrowsedSpace[]>({
    queryKey,
    read:
      rpc && user
        ? async () => {
            const [listed, followed] = await Promise.all([listSocialSpaces(rpc), listFollowedIds(rpc, user)]);
            const keys = new Set([...followed].map(spaceIdKey));
            return listed.spaces
              .filter((s) => s.name)
              .map((s) => ({ id: s.space_id, name: s.name!, postCount: s.post_count, followed: keys.has(spaceIdKey(s.space_id)) }))
              .sort((a, b) => b.postCount - a.postCount || a.name.localeCompare(b.name));
          }
        : undefined,
    ready: Boolean(open && rpc && connected && user),
    freshMs: 0,
    onMount: 'read',
  });
  const { error } = listing;
  useEffect(() => {
    if (error) toast.error(errorMessage(error, 'Failed to load spaces'));
    // The toast functions are stable for the provider's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [error]);
  const setFollowed = useCallback(
    (spaceId: string, followed: boolean) =>
      client.setQueryData<BrowsedSpace[]>(queryKey, (rows) => rows?.map((r) => (r.id === spaceId ? { ...r, followed } : r))),
    [client, queryKey],
  );
  return { rows: listing.data ?? NO_ROWS, loading: listing.loading, setFollowed };
}
