// What the node debug panel shows: the node's figures, its sync state and
// its peers, read when the panel shows or the connection changes, and again
// every few seconds while its auto-refresh is on. A read that fails shows
// as nothing known.
import { useQuery } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';

import type { NodeCall } from '../rpc/nodeMethods';
import { nodeQueries, useNodeQueryClient } from './nodeQueries';
import type { NodeInfo, NodeSyncStatus, PeerInfo } from '../types/node';
import { failedLast } from './useNodePoll';

export interface DebugRpc {
  call: NodeCall;
}

export const DEBUG_REFRESH_MS = 5_000;

export interface NodeDebugFigures {
  info: NodeInfo | null;
  sync: NodeSyncStatus | null;
  peers: PeerInfo[];
  refreshing: boolean;
  refresh(): Promise<void>;
}

export function useNodeDebugFigures(rpc: DebugRpc | null, { shown, auto, connected }: { shown: boolean; auto: boolean; connected: boolean }): NodeDebugFigures {
  const cache = useNodeQueryClient();
  const reader = shown ? rpc : null;
  const poll = { refetchInterval: shown && auto ? DEBUG_REFRESH_MS : (false as const), structuralSharing: false };
  const info = useQuery({ ...nodeQueries.info(reader), ...poll }, cache);
  // Through the status bars' keys: the bars show what the panel read.
  const sync = useQuery({ ...nodeQueries.syncStatus(reader), ...poll }, cache);
  const peers = useQuery({ ...nodeQueries.peers(reader), ...poll }, cache);
  const [rounds, setRounds] = useState(0);

  const { refetch: readInfo } = info;
  const { refetch: readSync } = sync;
  const { refetch: readPeers } = peers;
  const refresh = useCallback(async () => {
    if (!reader) return;
    setRounds((n) => n + 1);
    try {
      await Promise.all([readInfo(), readSync(), readPeers()]);
    } finally {
      setRounds((n) => n - 1);
    }
  }, [reader, readInfo, readSync, readPeers]);

  // A new connection (or node client) is read at once; the first showing reads on mount.
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    void refresh();
  }, [connected, rpc]); // eslint-disable-line react-hooks/exhaustive-deps

  if (!rpc) return { info: null, sync: null, peers: [], refreshing: false, refresh };
  // A read that failed shows as nothing known.
  const known = <T,>(query: { data: T | undefined; dataUpdatedAt: number; errorUpdatedAt: number }) => (failedLast(query) ? null : (query.data ?? null));
  const peerList = known(peers);
  return {
    info: known(info),
    sync: known(sync),
    peers: Array.isArray(peerList) ? peerList : [],
    refreshing: shown && (rounds > 0 || info.isFetching),
    refresh,
  };
}
