// What the node debug panel shows: the node's figures, its sync state and
// its peers, read when the panel shows or the connection changes, and again
// every few seconds while its auto-refresh is on. A read that fails shows
// as nothing known.
import { useCallback, useEffect, useState } from 'react';

import type { NodeCall } from '../lib/nodeMethods';
import { nodeQueries, useNodeQueryClient } from '../lib/nodeQueries';
import type { NodeInfo, NodeSyncStatus, PeerInfo } from '../types/node';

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
  const [info, setInfo] = useState<NodeInfo | null>(null);
  const [sync, setSync] = useState<NodeSyncStatus | null>(null);
  const [peers, setPeers] = useState<PeerInfo[]>([]);
  const [refreshing, setRefreshing] = useState(false);
  const cache = useNodeQueryClient();

  const refresh = useCallback(async () => {
    if (!rpc) {
      setInfo(null);
      setSync(null);
      setPeers([]);
      return;
    }
    setRefreshing(true);
    const [i, s, p] = await Promise.all([
      cache.fetchQuery(nodeQueries.info(rpc)).catch(() => null),
      // Through the status bars' keys: the bars show what the panel read.
      cache.fetchQuery(nodeQueries.syncStatus(rpc)).catch(() => null),
      cache.fetchQuery(nodeQueries.peers(rpc)).catch(() => null),
    ]);
    setInfo(i);
    setSync(s);
    setPeers(Array.isArray(p) ? p : []);
    setRefreshing(false);
  }, [rpc, cache]);

  useEffect(() => {
    if (shown) void refresh();
  }, [shown, refresh, connected]);

  useEffect(() => {
    if (!shown || !auto) return;
    const timer = setInterval(() => void refresh(), DEBUG_REFRESH_MS);
    return () => clearInterval(timer);
  }, [shown, auto, refresh]);

  return { info, sync, peers, refreshing, refresh };
}
