// The node debug panel: the node's figures, its peers and where its log is.
import { type ReactNode, useEffect, useState } from 'react';

import { useClientProfile } from '../client/profile';
import { DEBUG_REFRESH_MS, useNodeDebugFigures, type DebugRpc } from '../reads/useNodeDebugFigures';
import type { DebugPanelOptions } from './debugPanelOptions';

export { DEBUG_REFRESH_MS, type DebugPanelOptions, type DebugRpc };

/**
 * Where the node's log is: node.log in the network's folder under the roaming
 * folder the host uses ("korvalent", or "korvalent-" + the network's name for
 * testnet and regtest).
 */
export function nodeLogPath(network: string | null | undefined, roamingDir = '~/.config'): string {
  const folder = network === 'testnet' || network === 'regtest' ? `korvalent-${network}` : 'korvalent';
  return `${roamingDir}/${folder}/node.log`;
}

const shortId = (id: string) => (id.length > 16 ? `${id.slice(0, 8)}...${id.slice(-8)}` : id);

export interface DebugPanelProps {
  rpc: DebugRpc | null;
  connected: boolean;
  /** Shown as a dialog: its state. */
  isOpen?: boolean;
  onClose?: () => void;
  /** The seed host shown (configuration). */
  seedHost?: string;
  roamingDir?: string;
}


/** The panel of a profile that says nothing of it: inline, digits ungrouped. */
const INLINE_DEBUG_PANEL: Readonly<DebugPanelOptions> = { modal: false, groupsDigits: false };

export function DebugPanel({ rpc, connected, isOpen = true, onClose, seedHost = 'seed.korvalent.net', roamingDir }: DebugPanelProps): ReactNode {
  const { modal, groupsDigits } = useClientProfile().debugPanel ?? INLINE_DEBUG_PANEL;
  const shown = !modal || isOpen;
  const [auto, setAuto] = useState(true);
  const [peersOpen, setPeersOpen] = useState(false);
  const [logsOpen, setLogsOpen] = useState(false);
  const { info, sync, peers, refreshing, refresh } = useNodeDebugFigures(rpc, { shown, auto, connected });

  useEffect(() => {
    if (!modal || !isOpen) return;
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose?.();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [modal, isOpen, onClose]);

  if (!shown) return null;

  const state = sync?.state ?? (sync ? 'unknown' : 'offline');
  const stateTone = state === 'synced' ? 'kv-ok' : state === 'syncing' || state === 'behind' ? 'kv-warn' : 'kv-bad';
  const height = info?.block_height ?? 0;
  const peerCount = sync?.peer_count ?? 0;
  const lastBlock = sync?.last_block_time ?? 0;
  const network = info?.network ?? null;
  const port = info?.p2p_port;
  const portText = port ? `${port}${network ? ` (${network})` : ''}` : 'the node’s peer port';

  const body = (
    <div className="kv-root">
      <div className="kv-debug-head">
        <h2>Node Debug Info</h2>
        <label>
          <input type="checkbox" checked={auto} onChange={(e) => setAuto(e.target.checked)} /> Auto-refresh
        </label>
        <button type="button" className="kv-button" disabled={refreshing} onClick={() => void refresh()}>
          {refreshing ? 'Refreshing...' : 'Refresh'}
        </button>
        {modal ? (
          <button type="button" className="kv-icon-button" aria-label="Close debug panel" onClick={onClose}>
            ×
          </button>
        ) : null}
      </div>
      <dl className="kv-figures">
        <dt>RPC Connected</dt>
        <dd>{connected ? 'Yes' : 'No'}</dd>
        <dt>Sync State</dt>
        <dd className={stateTone}>{state}</dd>
        <dt>Chain Height</dt>
        <dd>{groupsDigits ? height.toLocaleString() : String(height)}</dd>
        <dt>Peer Count</dt>
        <dd className={peerCount === 0 ? 'kv-bad' : undefined}>{peerCount}</dd>
        <dt>Storage Used</dt>
        <dd>{`${(sync?.storage_mb ?? 0).toFixed(1)} MB`}</dd>
        <dt>Last Block</dt>
        <dd>{lastBlock ? new Date(lastBlock * 1000).toLocaleString() : 'Never'}</dd>
        <dt>Node ID</dt>
        <dd className="kv-mono">{shortId(info?.node_id ?? 'unknown')}</dd>
        <dt>Node Version</dt>
        <dd>{info?.version ?? 'unknown'}</dd>
      </dl>
      <h3>
        <button type="button" className="kv-icon-button" aria-expanded={peersOpen} onClick={() => setPeersOpen((o) => !o)}>
          {`${peersOpen ? '▼' : '▶'} Connected Peers (${peers.length})`}
        </button>
      </h3>
      {peersOpen ? (
        peers.length > 0 ? (
          <table className="kv-table">
            <thead>
              <tr>
                <th>Peer ID</th>
                <th>Address</th>
                <th>Direction</th>
              </tr>
            </thead>
            <tbody>
              {peers.map((p) => (
                <tr key={p.peer_id}>
                  <td className="kv-mono">{shortId(p.peer_id)}</td>
                  <td>{p.address}</td>
                  <td>{p.direction}</td>
                </tr>
              ))}
            </tbody>
          </table>
        ) : (
          <div className="kv-empty">
            <p>No peers connected. Check your network connection and firewall settings.</p>
            <p className="kv-hint">{`Seeds: ${seedHost}${port ? `:${port}` : ''}${network ? ` (${network})` : ''}`}</p>
          </div>
        )
      ) : null}
      <h3>
        <button type="button" className="kv-icon-button" aria-expanded={logsOpen} onClick={() => setLogsOpen((o) => !o)}>
          {`${logsOpen ? '▼' : '▶'} Node Logs`}
        </button>
      </h3>
      {logsOpen ? (
        <div>
          <p>Node logs are written to the data directory.</p>
          <code className="kv-mono">{nodeLogPath(network, roamingDir)}</code>
        </div>
      ) : null}
      {connected && peerCount === 0 ? (
        <div className="kv-panel">
          <h3>Connection Troubleshooting</h3>
          <ul>
            <li>{`Ensure port ${portText} is open in your firewall`}</li>
            <li>Check if your router allows outbound connections</li>
            <li>Try restarting the node</li>
            <li>{`Verify seed nodes are reachable: ${seedHost}`}</li>
          </ul>
        </div>
      ) : null}
    </div>
  );

  if (!modal) return <section className="kv-panel">{body}</section>;
  return (
    <div className="kv-backdrop" onClick={onClose}>
      <div className="kv-modal" role="dialog" aria-modal="true" aria-label="Node Debug Info" onClick={(e) => e.stopPropagation()}>
        {body}
      </div>
    </div>
  );
}
