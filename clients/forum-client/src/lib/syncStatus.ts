// The node's sync figures for the status bar, read every 10 s.
import { useRpc, type NodeSyncStatus } from 'korvalent-frontend';
import { useCallback, useEffect, useRef, useState } from 'react';

export type SyncState = 'synced' | 'syncing' | 'behind' | 'offline';

export interface SyncStatus {
  state: SyncState;
  chainPercent: number;
  peerCount: number;
  storageMB: number;
  storageTargetMB: number;
  lastBlockTime: number;
}

export const SYNC_POLL_MS = 10_000;

export const OFFLINE_STATUS: Readonly<SyncStatus> = {
  state: 'offline',
  chainPercent: 0,
  peerCount: 0,
  storageMB: 0,
  storageTargetMB: 500,
  lastBlockTime: 0,
};

export function syncStatusFrom(status: NodeSyncStatus): SyncStatus {
  const state: SyncState = status.state === 'synced' || status.state === 'syncing' || status.state === 'behind' ? status.state : 'offline';
  return {
    state,
    chainPercent: status.chain_percent,
    peerCount: status.peer_count,
    storageMB: status.storage_mb,
    storageTargetMB: status.storage_target_mb,
    lastBlockTime: status.last_block_time ?? 0,
  };
}

export function useSyncStatus(): { syncStatus: SyncStatus; connected: boolean; refresh(): Promise<void> } {
  const { rpc, connected } = useRpc();
  const [syncStatus, setSyncStatus] = useState<SyncStatus>(OFFLINE_STATUS);
  const mounted = useRef(true);

  const refresh = useCallback(async () => {
    if (!rpc || !connected) {
      setSyncStatus(OFFLINE_STATUS);
      return;
    }
    try {
      const status = await rpc.call('get_sync_status');
      if (mounted.current) setSyncStatus(syncStatusFrom(status));
    } catch (error) {
      console.error('Failed to fetch sync status:', error);
      if (mounted.current) setSyncStatus((previous) => ({ ...previous, state: 'offline' }));
    }
  }, [rpc, connected]);

  useEffect(() => {
    mounted.current = true;
    void refresh();
    const timer = setInterval(() => void refresh(), SYNC_POLL_MS);
    return () => {
      mounted.current = false;
      clearInterval(timer);
    };
  }, [refresh]);

  return { syncStatus, connected, refresh };
}
