// The forms' network selector; a change switches at once (the host stops the
// node and keeps the choice). The value follows the root's network only.
import { NETWORKS, type Network } from '../lib/types';

const LABELS: Record<Network, string> = {
  mainnet: 'Mainnet',
  testnet: 'Testnet',
  regtest: 'Regtest (local dev)',
};

export function NetworkField({
  network,
  disabled,
  onChange,
}: {
  network: string;
  disabled: boolean;
  onChange: (network: string) => void;
}) {
  return (
    <div className="field">
      <label htmlFor="networkSelect">Network</label>
      <select id="networkSelect" value={network} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
        {NETWORKS.map((n) => (
          <option key={n} value={n}>
            {LABELS[n]}
          </option>
        ))}
      </select>
      <p className="hint">Each network keeps its own identity and data</p>
    </div>
  );
}
