// The lineage reads: each runs once whenever the client becomes ready (the
// per-space one also when the id changes), never polls, and drops answers
// that arrive after the component went away or the id changed. No failure
// reaches the user: a missing method (-32601) is information, anything else
// a warning, and either way the feature is hidden.
import {
  errorMessage,
  failedLast,
  nodeKeys,
  useNodeQuery,
  useRpc,
  type KorvalentRpc,
  type NodeCaller,
  type NodeParams,
  type NodeQueryOptions,
  type NodeResult,
} from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useState } from 'react';

import {
  buildLineageView,
  communitiesAsChildren,
  communityFormedNotices,
  isMethodNotFoundError,
  loadDismissedNotices,
  movedThreadPointers,
  storeDismissedNotices,
  type CommunityFormedNotice,
  type LineageSpace,
  type LineageView,
  type MovedThreadPointer,
  type SpaceChildInfo,
  type SpaceLineageResult,
} from '../lib/lineage';
import { logger } from '../lib/logger';

function logFailure(error: unknown, absent: string, failed: string): void {
  if (isMethodNotFoundError(error)) logger.info(absent);
  else logger.warn(failed, errorMessage(error, String(error)));
}

// Module constants, so that the read's parameters never change between renders.
const NO_PARAMS = {};
const NOTIFICATION_PARAMS = { limit: 50, unread_only: false };

type LineageMethod = 'get_space_tree' | 'list_notifications';

/**
 * The connection, once the client is ready as the forum's reads wait for it:
 * connected and its identity's signer registered. Earlier reads would go out
 * unsigned, and the node refuses an identity's notices to those.
 */
export function useLineageClient(): KorvalentRpc | null {
  const { rpc, connected, authReady } = useRpc();
  return rpc && connected && authReady ? rpc : null;
}

/** One read each time the client becomes ready; null until it answers and after a failure. */
function useReadOnReady<M extends LineageMethod>(
  method: M,
  absent: string,
  failed: string,
  params: NodeParams<M> = NO_PARAMS,
): NodeResult<M> | null {
  const rpc = useLineageClient();
  const read = useNodeQuery<NodeResult<M> | null>({
    queryKey: [...nodeKeys.all, method, params],
    queryFn: async () => (await rpc!.call<LineageMethod>(method, params)) ?? null,
    enabled: rpc !== null,
    staleTime: 0,
    gcTime: 0,
  });
  const { error, errorUpdatedAt } = read;
  useEffect(() => {
    if (error) logFailure(error, absent, failed);
  }, [error, errorUpdatedAt, absent, failed]);
  return failedLast(read) ? null : (read.data ?? null);
}

/** The flat space list as the space list reads it. */
export interface FlatSpaceList<S extends LineageSpace = LineageSpace> {
  spaces: S[];
  loading: boolean;
  error: string | null;
}

export interface SpaceLineageGraph<S extends LineageSpace = LineageSpace> extends LineageView {
  spaces: S[];
  byId: Map<string, S>;
  loading: boolean;
  error: string | null;
}

export function useSpaceLineageGraph<S extends LineageSpace>(flat: FlatSpaceList<S>): SpaceLineageGraph<S> {
  const tree = useReadOnReady(
    'get_space_tree',
    '[Lineage] get_space_tree not available; using list_spaces children',
    '[Lineage] get_space_tree failed; using list_spaces children',
  );
  const treeRoots = useMemo(() => tree?.roots ?? [], [tree]);

  const { spaces, loading, error } = flat;
  return useMemo(() => {
    const view = buildLineageView(spaces, treeRoots);
    return { ...view, spaces, byId: new Map(spaces.map((space) => [space.id, space])), loading, error };
  }, [spaces, treeRoots, loading, error]);
}

export interface SpaceLineage {
  isCommunity: boolean;
  parent?: { id: string; name: string };
  community?: SpaceChildInfo;
  children: SpaceChildInfo[];
  movedThreads: Map<string, MovedThreadPointer>;
  lineageAvailable: boolean;
  loading: boolean;
}

/**
 * A space's lineage: its parent, its communities. The space view and a
 * community's page read it under one key; every mount reads anew, and the
 * answer is left when no view shows it.
 */
export const spaceLineageQuery = (rpc: NodeCaller | null, spaceId: string): NodeQueryOptions<SpaceLineageResult | null> => ({
  queryKey: [...nodeKeys.all, 'space_lineage', spaceId],
  queryFn: async () => (await rpc!.call('get_space_lineage', { space_id: spaceId })) ?? null,
  enabled: rpc !== null && spaceId !== '',
  staleTime: 0,
  gcTime: 0,
});

/** `flatSpace` is the flat list's entry for this space, whose communities stand in without an answer. */
export function useSpaceLineage(spaceId: string | null | undefined, flatSpace?: LineageSpace): SpaceLineage {
  const rpc = useLineageClient();
  const read = useNodeQuery(spaceLineageQuery(rpc, spaceId ?? ''));
  const { error, errorUpdatedAt } = read;
  useEffect(() => {
    if (error && !isMethodNotFoundError(error)) {
      logger.warn('[Lineage] get_space_lineage failed; continuity pointers hidden', errorMessage(error, String(error)));
    }
  }, [error, errorUpdatedAt]);
  // A failed read counts as answered, with nothing.
  const settled = read.isSuccess || read.isError;
  const data = read.data;

  return useMemo(() => {
    const answer = data ?? null;
    const children = answer ? (answer.children ?? []) : communitiesAsChildren(flatSpace);
    const lineage: SpaceLineage = {
      isCommunity: Boolean(answer?.community),
      children,
      movedThreads: spaceId ? movedThreadPointers(spaceId, children) : new Map(),
      lineageAvailable: answer !== null || children.length > 0,
      loading: Boolean(spaceId && rpc && !settled),
    };
    if (answer?.parent) lineage.parent = { id: answer.parent.space_id, name: answer.parent.name };
    if (answer?.community) lineage.community = answer.community;
    return lineage;
  }, [data, settled, spaceId, flatSpace, rpc]);
}

export interface CommunityNotifications {
  notifications: CommunityFormedNotice[];
  dismiss(id: string): void;
}

export function useCommunityNotifications(): CommunityNotifications {
  const { rpc } = useRpc();
  const list = useReadOnReady(
    'list_notifications',
    '[Lineage] list_notifications not available; no community notices',
    '[Lineage] list_notifications failed; no community notices',
    NOTIFICATION_PARAMS,
  );
  const all = useMemo(() => communityFormedNotices(list), [list]);
  const [dismissed, setDismissed] = useState<Set<string>>(loadDismissedNotices);

  const dismiss = useCallback(
    (id: string) => {
      setDismissed((previous) => {
        const next = new Set(previous).add(id);
        // Stored before the node is told, so the dismissal holds even when that call fails.
        storeDismissedNotices(next);
        return next;
      });
      rpc?.call('mark_notification_read', { notification_id: id }).catch((error: unknown) => {
        if (!isMethodNotFoundError(error)) {
          logger.warn('[Lineage] mark_notification_read failed', errorMessage(error, String(error)));
        }
      });
    },
    [rpc],
  );

  const notifications = useMemo(() => all.filter((notice) => !dismissed.has(notice.id)), [all, dismissed]);
  return { notifications, dismiss };
}
