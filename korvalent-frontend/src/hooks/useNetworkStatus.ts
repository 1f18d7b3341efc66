// The node's sync and peer status for the network status bar, every 10 s
// while the connection is up, on the shared polls of both reads.
import { useMemo } from 'react';

import { errorMessage } from '../rpc/rpcErrors';
import { nodeQueries } from '../reads/nodeQueries';
import { useRpc } from '../providers/RpcProvider';
import type { NodeSyncStatus, PeerInfo } from '../types/node';
import { failedLast, useNodePoll } from '../reads/useNodePoll';
import { SYNC_POLL_MS, syncStateOf, useSyncStatusPoll, type SyncState } from './useSyncStatus';

export const NETWORK_STATUS_INTERVAL_MS = SYNC_POLL_MS;

export interface SyncStatus {
  chainPercent: number;
  peerCount: number;
  peersReceiving: number;
  peersSending: number;
  storageMB: number;
  storageTargetMB: number;
  /** Unix seconds. */
  lastBlockTime: number;
  state: SyncState;
}

export interface NetworkStatusValue {
  /** The last figures the node gave; while `error` is set they are not current. */
  status: SyncStatus | null;
  loading: boolean;
  error: string | null;
}

export function toSyncStatus(sync: NodeSyncStatus, peers: readonly PeerInfo[]): SyncStatus {
  return {
    chainPercent: sync.chain_percent,
    peerCount: sync.peer_count,
    peersReceiving: peers.filter((p) => p.direction === 'Inbound').length,
    peersSending: peers.filter((p) => p.direction === 'Outbound').length,
    storageMB: sync.storage_mb,
    storageTargetMB: sync.storage_target_mb,
    lastBlockTime: sync.last_block_time ?? Math.floor(Date.now() / 1000),
    state: syncStateOf(sync.state),
  };
}

/** Before the first connection: connecting until an attempt finds no node. */
const CONNECTING: NetworkStatusValue = { status: null, loading: true, error: null };
export const NODE_NOT_REACHED = 'The node cannot be reached';
const NOT_REACHED: NetworkStatusValue = { status: null, loading: false, error: NODE_NOT_REACHED };

export function useNetworkStatus(): NetworkStatusValue {
  const { rpc, connected, nodeReachable } = useRpc();
  const { ready, query: sync } = useSyncStatusPoll();
  const readPeers = useMemo(() => nodeQueries.peers(rpc && connected ? rpc : null), [rpc, connected]);
  const peers = useNodePoll<PeerInfo[]>({ ...readPeers, intervalMs: NETWORK_STATUS_INTERVAL_MS });
  const status = useMemo(
    () => (sync.data ? toSyncStatus(sync.data, Array.isArray(peers.data) ? peers.data : []) : null),
    [sync.data, peers.data],
  );
  if (!ready) return nodeReachable === false ? NOT_REACHED : CONNECTING;
  const failure = [sync, peers].find(failedLast);
  const answered = (sync.data !== undefined || sync.errorUpdatedAt > 0) && (peers.data !== undefined || peers.errorUpdatedAt > 0);
  // The connection may find its node gone between two polls.
  const error = failure ? errorMessage(failure.error, 'Failed to fetch status') : nodeReachable === false ? NODE_NOT_REACHED : null;
  return { status, loading: !answered && error === null, error };
}
