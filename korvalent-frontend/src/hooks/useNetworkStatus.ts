// The node's sync and peer status for the status bars, every 10 s while the
// connection is up.
import { useEffect, useState } from 'react';

import { useRpc } from '../providers/RpcProvider';
import type { NodeSyncStatus, PeerInfo } from '../types/node';
import { errorMessage } from '../lib/rpcErrors';

export const NETWORK_STATUS_INTERVAL_MS = 10_000;

export interface SyncStatus {
  chainPercent: number;
  peerCount: number;
  peersReceiving: number;
  peersSending: number;
  storageMB: number;
  storageTargetMB: number;
  /** Unix seconds. */
  lastBlockTime: number;
  state: 'synced' | 'syncing' | 'behind' | 'offline';
}

export interface NetworkStatusValue {
  status: SyncStatus | null;
  loading: boolean;
  error: string | null;
}

export function toSyncStatus(sync: NodeSyncStatus, peers: readonly PeerInfo[]): SyncStatus {
  const known = sync.state === 'synced' || sync.state === 'syncing' || sync.state === 'behind';
  return {
    chainPercent: sync.chain_percent,
    peerCount: sync.peer_count,
    peersReceiving: peers.filter((p) => p.direction === 'Inbound').length,
    peersSending: peers.filter((p) => p.direction === 'Outbound').length,
    storageMB: sync.storage_mb,
    storageTargetMB: sync.storage_target_mb,
    lastBlockTime: sync.last_block_time ?? Math.floor(Date.now() / 1000),
    state: known ? (sync.state as SyncStatus['state']) : 'offline',
  };
}

export function useNetworkStatus(): NetworkStatusValue {
  const { rpc, connected } = useRpc();
  const [value, setValue] = useState<NetworkStatusValue>({ status: null, loading: false, error: null });

  useEffect(() => {
    if (!rpc || !connected) {
      setValue({ status: null, loading: false, error: null });
      return;
    }
    let live = true;
    const fetchStatus = async (): Promise<void> => {
      try {
        const [sync, peers] = await Promise.all([
          rpc.call('get_sync_status'),
          rpc.call('get_peers'),
        ]);
        if (live) setValue({ status: toSyncStatus(sync, Array.isArray(peers) ? peers : []), loading: false, error: null });
      } catch (error) {
        const message = errorMessage(error, 'Failed to fetch status');
        if (live) setValue((prev) => ({ status: prev.status, loading: false, error: message }));
      }
    };
    setValue((prev) => ({ ...prev, loading: true }));
    void fetchStatus();
    const timer = setInterval(() => void fetchStatus(), NETWORK_STATUS_INTERVAL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [rpc, connected]);

  return value;
}
