// The ready stage's top bar: the node's state, the network (switching asks
// first, since it stops the node) and the user's address.
import { useEffect, useRef, useState } from 'react';

import { log } from '../lib/log';
import type { OwnName } from '../lib/publishName';
import { NETWORKS, type IdentityStatus, type NodeStatus } from '../lib/types';

export function shortAddress(address: string): string {
  return address.length <= 16 ? address : `${address.slice(0, 8)}...${address.slice(-6)}`;
}

export interface StatusBarProps {
  status: NodeStatus | null;
  identity: IdentityStatus | null;
  network: string;
  onNetworkChange: (network: string) => void;
  /** The node has ended: the user starts it again. */
  onStartNode?: () => void;
  /** The user's own name, shown to the user from the start. */
  ownName?: OwnName | null;
}

export const UNSPONSORED_NAME_NOTE = 'Others see your name once your identity is sponsored.';

/** The switch's question, the dialog's title, and what it means, its text. */
export function switchQuestion(name: string): { title: string; text: string } {
  return { title: `Switch to ${name}?`, text: `This stops the node; you'll need to unlock the ${name} identity.` };
}

export const SWITCH_WARNING = 'Apps that are open lose their node until you unlock again.';

/** The switch asked in the page, in the suite's look, before the node stops. */
function SwitchDialog({ name, onConfirm, onCancel }: { name: string; onConfirm: () => void; onCancel: () => void }) {
  const cancel = useRef<HTMLButtonElement>(null);
  const question = switchQuestion(name);
  useEffect(() => {
    cancel.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onCancel]);
  return (
    <div className="dialog-backdrop">
      <div className="dialog" role="alertdialog" aria-modal="true" aria-labelledby="switchTitle" aria-describedby="switchText">
        <h2 id="switchTitle">{question.title}</h2>
        <p id="switchText">{question.text}</p>
        <p className="dialog-warning">{SWITCH_WARNING}</p>
        <div className="button-row">
          <button type="button" className="btn btn-primary" onClick={onConfirm}>
            Switch network
          </button>
          <button type="button" className="btn" ref={cancel} onClick={onCancel}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}

export const COPIED_MS = 2_000;

/** The user's own address, copied whole by a click: others ask for it to start a conversation. */
function AddressChip({ address }: { address: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = () => {
    navigator.clipboard.writeText(address).then(
      () => setCopied(true),
      (error: unknown) => log('warn', 'Copying the address failed:', error),
    );
  };
  return (
    <button
      type="button"
      className="address-chip"
      title={`${address} (click to copy)`}
      aria-label={`Copy your address ${address}`}
      onClick={copy}
    >
      <span aria-hidden={copied}>{shortAddress(address)}</span>
      {copied ? (
        <span className="address-copied" role="status">
          Copied
        </span>
      ) : null}
    </button>
  );
}

export function StatusBar({ status, identity, network, onNetworkChange, onStartNode, ownName }: StatusBarProps) {
  const connected = status?.running === true;
  // A status that says the node is not running: it has ended since the start.
  const stopped = status !== null && status.running === false;
  const [asking, setAsking] = useState<string | null>(null);
  const pick = (name: string) => {
    if (name === network) return;
    // The controlled selector stays on the current network until "yes".
    setAsking(name);
  };
  const address = identity?.address;
  const dot = connected ? 'status-dot connected' : stopped ? 'status-dot stopped' : 'status-dot connecting';
  return (
    <div className="status-bar">
      <div className="status-group">
        <span className={dot} aria-hidden="true" />
        <span className="status-text" role="status">
          {connected ? 'Connected' : stopped ? 'Node stopped' : 'Connecting...'}
        </span>
        {stopped && onStartNode ? (
          <button type="button" className="btn btn-primary btn-small" onClick={onStartNode}>
            Start node
          </button>
        ) : null}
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
        {address ? <AddressChip address={address} /> : null}
      </div>
      {ownName ? (
        <p className="status-own-name">
          <span className="own-name" title={ownName.name}>
            {ownName.name}
          </span>
          {ownName.sponsored ? null : <span className="muted">{UNSPONSORED_NAME_NOTE}</span>}
        </p>
      ) : null}
      {asking ? (
        <SwitchDialog
          name={asking}
          onConfirm={() => {
            setAsking(null);
            onNetworkChange(asking);
          }}
          onCancel={() => setAsking(null)}
        />
      ) : null}
    </div>
  );
}
