// The node status bars along a client's bottom edge.
import { type KeyboardEvent as ReactKeyboardEvent, type ReactNode, useCallback, useEffect, useRef, useState } from 'react';

import { isEmbedded } from '../lib/embedding';
import { invokeHostCommand, isInNativeWindow } from '../lib/native';
import type { NodeStatus } from '../types/node';

export interface NetworkFigures {
  loading: boolean;
  error: string | null;
  status: { chainPercent: number; peerCount: number; storageMB: number; state: string } | null;
}

function syncLabel(state: string): [string, string] {
  if (state === 'synced') return ['Synced', 'kv-ok'];
  if (state === 'syncing') return ['Syncing', 'kv-warn'];
  if (state === 'behind') return ['Behind', 'kv-warn'];
  return ['Offline', 'kv-bad'];
}

/** The wiki's and search's bar, fed by useNetworkStatus. */
export function NodeStatusBar({ loading, error, status }: NetworkFigures): ReactNode {
  const [label, tone] = loading
    ? ['Connecting...', 'kv-muted']
    : error || !status
      ? ['Disconnected', 'kv-bad']
      : syncLabel(status.state);
  return (
    <div className="kv-status-bar" role="status" aria-live="polite">
      <span className={tone}>
        <span className="kv-dot" />
        {label}
      </span>
      {status ? (
        <>
          <span>{`Sync ${Math.round(status.chainPercent)}%`}</span>
          <span>{`Peers ${status.peerCount}`}</span>
          <span>{`Storage ${status.storageMB.toFixed(1)} MB`}</span>
        </>
      ) : null}
    </div>
  );
}

export const HOST_STATUS_POLL_MS = 3_000;

export interface HostNodeStatusBarProps {
  client: 'feed' | 'chat';
  documentationUrl: string;
  /** The host's commands; the injected bridge by default. Only get_node_status and stop_node are called. */
  host?: { getNodeStatus(): Promise<NodeStatus>; stopNode(): Promise<void> };
  available?: () => boolean;
}

const defaultHost = {
  getNodeStatus: () => invokeHostCommand<NodeStatus>('get_node_status'),
  stopNode: () => invokeHostCommand<void>('stop_node'),
};

const raceTimeout = <T,>(p: Promise<T>, ms: number) =>
  Promise.race([p, new Promise<never>((_, reject) => setTimeout(() => reject(new Error('timeout')), ms))]);

/** The feed's and chat's bar for a client that is the top page of a host window. */
export function HostNodeStatusBar({
  client,
  documentationUrl,
  host = defaultHost,
  available = () => !isEmbedded() && isInNativeWindow(),
}: HostNodeStatusBarProps): ReactNode {
  const [usable, setUsable] = useState(available);
  const [status, setStatus] = useState<NodeStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [menu, setMenu] = useState(false);
  const [stopping, setStopping] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menuBox = useRef<HTMLDivElement>(null);

  const poll = useCallback(async () => {
    try {
      const call = host.getNodeStatus();
      const answer = client === 'chat' ? await raceTimeout(call, 2_000) : await call;
      setStatus(answer);
      setError(null);
    } catch (e) {
      const text = e instanceof Error ? e.message : String(e);
      if ((client === 'chat' && text === 'timeout') || /not a function|undefined|__WEBFRAME__|not available/i.test(text)) {
        setUsable(false);
      } else {
        setError(text);
      }
    }
  }, [host, client]);

  useEffect(() => {
    if (!usable) return;
    void poll();
    const timer = setInterval(() => void poll(), HOST_STATUS_POLL_MS);
    return () => clearInterval(timer);
  }, [usable, poll]);

  useEffect(() => {
    if (!menu) return;
    menuBox.current?.querySelector<HTMLButtonElement>('[role="menuitem"]:not(:disabled)')?.focus();
    const onPress = (e: MouseEvent) => {
      const t = e.target as Node;
      if (!menuBox.current?.contains(t) && !button.current?.contains(t)) setMenu(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [menu]);

  if (!usable) return null;

  const stop = async () => {
    setStopping(true);
    try {
      await host.stopNode();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setStopping(false);
      setMenu(false);
      await poll();
    }
  };

  const onMenuKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    const items = [...(menuBox.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]:not(:disabled)') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    const go = (i: number) => items[(i + items.length) % items.length]?.focus();
    if (e.key === 'ArrowDown') go(at + 1);
    else if (e.key === 'ArrowUp') go(at - 1);
    else if (e.key === 'Home') go(0);
    else if (e.key === 'End') go(items.length - 1);
    else if (e.key === 'Tab') setMenu(false);
    else if (e.key === 'Escape') {
      setMenu(false);
      button.current?.focus();
    } else return;
    if (e.key !== 'Tab') e.preventDefault();
  };

  const [mark, text, tone] = !status
    ? ['○', 'Checking...', 'kv-muted']
    : !status.running
      ? ['✕', 'Stopped', 'kv-bad']
      : status.peer_count === 0
        ? ['↻', 'Connecting...', 'kv-warn']
        : ['✓', 'Running', 'kv-ok'];

  return (
    <div className="kv-status-bar">
      <span role="status" aria-live="polite" aria-label={`Node status: ${text}`} className={tone}>
        {mark} {text}
      </span>
      {status?.running ? (
        <>
          <span className={status.peer_count === 0 ? 'kv-warn' : undefined}>{`Peers ${status.peer_count}`}</span>
          <span>{`Network ${status.network}`}</span>
          <span>{`RPC :${status.rpc_port}`}</span>
        </>
      ) : null}
      <span className="kv-push" />
      {error ? (
        <span className="kv-warn" title={error} aria-label={`Warning: ${error}`}>
          ⚠
        </span>
      ) : null}
      <button
        ref={button}
        type="button"
        className="kv-icon-button"
        aria-label="Node controls"
        aria-haspopup="menu"
        aria-expanded={menu}
        onClick={() => setMenu((m) => !m)}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown' || e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            setMenu(true);
          }
        }}
      >
        ⚙
      </button>
      {menu ? (
        <div ref={menuBox} className="kv-menu kv-status-menu" role="menu" aria-label="Node control options" onKeyDown={onMenuKey}>
          {status?.running ? (
            <>
              <button type="button" role="menuitem" disabled={stopping} onClick={() => void stop()}>
                {stopping ? 'Stopping...' : 'Stop Node'}
              </button>
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  setError('Restart requires re-entering password. Please restart the app.');
                  setMenu(false);
                }}
              >
                Restart Node
              </button>
            </>
          ) : (
            <button type="button" role="menuitem" disabled>
              Node Stopped (Restart App)
            </button>
          )}
          <hr />
          <button type="button" role="menuitem" onClick={() => setMenu(false)}>
            Settings
          </button>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              window.open(documentationUrl, '_blank', 'noopener,noreferrer');
              setMenu(false);
            }}
          >
            Documentation
          </button>
        </div>
      ) : null}
    </div>
  );
}
