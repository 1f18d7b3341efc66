// The node's sync figures, read every 10 s through the one shared poll of
// get_sync_status; the network status adds the node's peers.
import { useEffect, useMemo } from 'react';

import { nodeQueries } from '../reads/nodeQueries';
import { useRpc } from '../providers/RpcProvider';
import type { NodeSyncStatus } from '../types/node';
import { failedLast, useNodePoll } from '../reads/useNodePoll';

export const SYNC_POLL_MS = 10_000;

export type SyncState = 'synced' | 'syncing' | 'behind' | 'offline';

export const syncStateOf = (state: string): SyncState =>
  state === 'synced' || state === 'syncing' || state === 'behind' ? state : 'offline';

/** The shared poll of get_sync_status over the provider's connection. */
export function useSyncStatusPoll() {
  const { rpc, connected } = useRpc();
  const read = useMemo(() => nodeQueries.syncStatus(rpc && connected ? rpc : null), [rpc, connected]);
  return { ready: Boolean(rpc && connected), query: useNodePoll<NodeSyncStatus>({ ...read, intervalMs: SYNC_POLL_MS }) };
}

/** The sync figures as the forum's status bar shows them. */
export interface SyncFigures {
  state: SyncState;
  chainPercent: number;
  peerCount: number;
  storageMB: number;
  storageTargetMB: number;
  lastBlockTime: number;
}

export const OFFLINE_STATUS: Readonly<SyncFigures> = {
  state: 'offline',
  chainPercent: 0,
  peerCount: 0,
  storageMB: 0,
  storageTargetMB: 500,
  lastBlockTime: 0,
};

export function syncFiguresFrom(status: NodeSyncStatus): SyncFigures {
  return {
    state: syncStateOf(status.state),
    chainPercent: status.chain_percent,
    peerCount: status.peer_count,
    storageMB: status.storage_mb,
    storageTargetMB: status.storage_target_mb,
    lastBlockTime: status.last_block_time ?? 0,
  };
}

/**
 * The default figures without a connection; after a failed read the last
 * figures with the state "offline". The read does not wait for the signer.
 */
export function useSyncStatus(): {
  syncStatus: SyncFigures;
  connected: boolean;
  /** No node has answered nor been found missing yet (the start). */
  connecting: boolean;
  /** The figures are the last ones of a node that does not answer now. */
  stale: boolean;
} {
  const { ready, query } = useSyncStatusPoll();
  const { nodeReachable } = useRpc();
  const failed = failedLast(query) || (ready && nodeReachable === false);
  useEffect(() => {
    if (failed) console.error('Failed to fetch sync status:', query.error);
  }, [failed, query.errorUpdatedAt, query.error]);
  const figures = useMemo(() => (query.data ? syncFiguresFrom(query.data) : OFFLINE_STATUS), [query.data]);
  if (!ready) return { syncStatus: OFFLINE_STATUS, connected: false, connecting: nodeReachable !== false, stale: false };
  const connecting = !failed && query.data === undefined;
  return { syncStatus: failed ? { ...figures, state: 'offline' } : figures, connected: true, connecting, stale: failed && query.data !== undefined };
}
