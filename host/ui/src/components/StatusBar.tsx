// The ready stage's top bar: the node's state, the network (switching asks
// first, since it stops the node) and the user's address.
import { NETWORKS, type IdentityStatus, type NodeStatus } from '../lib/types';

export function shortAddress(address: string): string {
  return address.length <= 16 ? address : `${address.slice(0, 8)}...${address.slice(-6)}`;
}

export interface StatusBarProps {
  status: NodeStatus | null;
  identity: IdentityStatus | null;
  network: string;
  onNetworkChange: (network: string) => void;
}

export function StatusBar({ status, identity, network, onNetworkChange }: StatusBarProps) {
  const connected = status?.running === true;
  const pick = (name: string) => {
    if (name === network) return;
    const question = `Switch to ${name}? This stops the node; you'll need to unlock the ${name} identity.`;
    // On "no" the controlled selector falls back to the current network.
    if (window.confirm(question)) onNetworkChange(name);
  };
  const address = identity?.address;
  return (
    <div className="status-bar">
      <div className="status-group">
        <span className={connected ? 'status-dot connected' : 'status-dot connecting'} aria-hidden="true" />
        <span className="status-text">{connected ? 'Connected' : 'Connecting...'}</span>
        {connected ? (
          <>
            <span className="divider">|</span>
            <select
              className="network-pill"
              aria-label="Network"
              title="Switch network (stops the node)"
              value={network}
              onChange={(e) => pick(e.target.value)}
            >
              {NETWORKS.map((n) => (
                <option key={n} value={n}>
                  {n}
                </option>
              ))}
            </select>
            <span className="divider">|</span>
            <span className="muted">{`${status.peer_count} peers`}</span>
          </>
        ) : null}
      </div>
      <div className="status-group">
        {address ? (
          <span className="address-chip" title={address}>
            {shortAddress(address)}
          </span>
        ) : null}
      </div>
    </div>
  );
}
