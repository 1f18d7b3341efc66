// Views every client carries: the error boundary, the chat's loading screen,
// notices, the node status bars and the node debug panel.
import type { NodeCall } from '../lib/nodeMethods';
import {
  Component,
  createContext,
  type ErrorInfo,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
} from 'react';

import { isEmbedded } from '../lib/embedding';
import { invokeHostCommand, isInNativeWindow } from '../lib/native';
import type { NodeInfo, NodeStatus, NodeSyncStatus, PeerInfo } from '../types/node';

// ---------------------------------------------------------------- error boundary

export type ErrorBoundaryClient = 'forum' | 'feed' | 'chat' | 'wiki' | 'search';

export function errorHint(client: ErrorBoundaryClient, message: string): string | null {
  if (client === 'wiki' || client === 'search') {
    return /wasm|webassembly|module/i.test(message)
      ? 'This may be a WASM loading issue. Try reloading the page or check that your browser supports WebAssembly.'
      : null;
  }
  if (client === 'forum' || client === 'feed') {
    return message.includes('WASM')
      ? 'The Korvalent core library failed to initialize. This may be due to browser compatibility issues or network problems.'
      : null;
  }
  return null;
}

export interface ErrorBoundaryProps {
  client: ErrorBoundaryClient;
  children?: ReactNode;
  /** The forum's client logger; the others log to the console. */
  logError?: (message: string, details: { stack?: string; componentStack?: string }) => void;
  reload?: () => void;
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, { error: Error | null }> {
  override state: { error: Error | null } = { error: null };

  static getDerivedStateFromError(error: Error): { error: Error } {
    return { error };
  }

  override componentDidCatch(error: Error, info: ErrorInfo): void {
    if (this.props.logError) {
      this.props.logError(error.message, { stack: error.stack, componentStack: info.componentStack ?? undefined });
    } else {
      console.error('ErrorBoundary caught an error:', error, info);
    }
  }

  override render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    const message = error.message || 'An unexpected error occurred';
    const hint = errorHint(this.props.client, error.message ?? '');
    const retry = () => this.setState({ error: null });
    const reload = this.props.reload ?? (() => window.location.reload());
    return (
      <div className="kv-root kv-fullscreen" role={this.props.client === 'forum' || this.props.client === 'feed' ? 'alert' : undefined}>
        <div className="kv-panel kv-error-page">
          <h2>Something went wrong</h2>
          <p className="kv-error-text">{message}</p>
          {hint ? <p className="kv-muted">{hint}</p> : null}
          {this.props.client === 'chat' ? (
            <button type="button" className="kv-button kv-button-primary" onClick={retry}>
              Try again
            </button>
          ) : (
            <p className="kv-row">
              <button type="button" className="kv-button kv-button-primary" onClick={retry}>
                Try Again
              </button>
              <button type="button" className="kv-button" onClick={reload}>
                Reload Page
              </button>
            </p>
          )}
        </div>
      </div>
    );
  }
}

/** The chat's start-up screen. */
export function Loading(): ReactNode {
  return (
    <div className="kv-root kv-fullscreen">
      <span role="status" aria-label="Loading" className="kv-row kv-dots">
        <span className="kv-dot kv-ok" />
        <span className="kv-dot kv-ok" />
        <span className="kv-dot kv-ok" />
      </span>
      <p>Loading Korvalent...</p>
    </div>
  );
}

// ---------------------------------------------------------------- notices

export type ToastType = 'success' | 'error' | 'warning' | 'info';
export interface Toast {
  id: string;
  type: ToastType;
  message: string;
  duration: number;
  exiting?: boolean;
}

export const MAX_TOASTS = 5;
const EXIT_MS = 200;
const MARKS: Record<ToastType, string> = { success: '✓', error: '✕', warning: '⚠', info: 'ℹ' };

export interface ToastContextValue {
  toasts: readonly Toast[];
  addToast(type: ToastType, message: string, duration?: number): string;
  removeToast(id: string): void;
  success(message: string, duration?: number): string;
  error(message: string, duration?: number): string;
  warning(message: string, duration?: number): string;
  info(message: string, duration?: number): string;
}

const ToastContext = createContext<ToastContextValue | null>(null);

export interface ToastProviderProps {
  /** 'full': feed and chat; 'simple': wiki and search. */
  variant?: 'full' | 'simple';
  children?: ReactNode;
}

export function ToastProvider({ variant = 'full', children }: ToastProviderProps): ReactNode {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>[]>());
  const counter = useRef(0);

  useEffect(
    () => () => {
      for (const list of timers.current.values()) list.forEach(clearTimeout);
    },
    [],
  );

  const drop = useCallback((id: string) => {
    setToasts((list) => list.filter((t) => t.id !== id));
    timers.current.get(id)?.forEach(clearTimeout);
    timers.current.delete(id);
  }, []);

  const removeToast = useCallback(
    (id: string) => {
      if (variant === 'simple') return drop(id);
      setToasts((list) => list.map((t) => (t.id === id ? { ...t, exiting: true } : t)));
      const t = setTimeout(() => drop(id), EXIT_MS);
      timers.current.set(id, [...(timers.current.get(id) ?? []), t]);
    },
    [drop, variant],
  );

  const addToast = useCallback(
    (type: ToastType, message: string, duration?: number) => {
      // The simple form keeps errors longer itself; the full form through error().
      const ms = duration ?? (variant === 'simple' && type === 'error' ? 6_000 : 4_000);
      const id =
        variant === 'simple'
          ? String(counter.current++)
          : `toast-${Date.now()}-${Math.random().toString(36).slice(2, 11).padEnd(9, '0')}`;
      setToasts((list) => [...list, { id, type, message, duration: ms }].slice(-MAX_TOASTS));
      if (ms > 0) {
        const list: ReturnType<typeof setTimeout>[] = [];
        if (variant === 'full') {
          list.push(setTimeout(() => setToasts((l) => l.map((t) => (t.id === id ? { ...t, exiting: true } : t))), Math.max(0, ms - EXIT_MS)));
        }
        list.push(setTimeout(() => drop(id), ms));
        timers.current.set(id, list);
      }
      return id;
    },
    [drop, variant],
  );

  const value = useMemo<ToastContextValue>(
    () => ({
      toasts,
      addToast,
      removeToast,
      success: (m, d) => addToast('success', m, d),
      error: (m, d) => addToast('error', m, d ?? 6_000),
      warning: (m, d) => addToast('warning', m, d),
      info: (m, d) => addToast('info', m, d),
    }),
    [toasts, addToast, removeToast],
  );

  const region =
    toasts.length > 0 || variant === 'simple' ? (
      <div className="kv-toast-region" role="region" aria-label="Notifications" aria-live="polite">
        {toasts.map((t) => (
          <div
            key={t.id}
            role="alert"
            aria-live={t.type === 'error' ? 'assertive' : 'polite'}
            className={`kv-toast kv-toast-${t.type}${t.exiting ? ' kv-toast-exit' : ''}`}
          >
            <span aria-hidden="true">{MARKS[t.type]}</span>
            <span className="kv-grow">{t.message}</span>
            <button
              type="button"
              className="kv-icon-button"
              aria-label={variant === 'simple' ? 'Dismiss' : 'Dismiss notification'}
              onClick={() => removeToast(t.id)}
            >
              ×
            </button>
          </div>
        ))}
      </div>
    ) : null;

  return (
    <ToastContext.Provider value={value}>
      {children}
      {region}
    </ToastContext.Provider>
  );
}

export function useToast(): ToastContextValue {
  const value = useContext(ToastContext);
  if (!value) throw new Error('useToast must be used within a ToastProvider');
  return value;
}

// ---------------------------------------------------------------- status bars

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

// ---------------------------------------------------------------- debug panel

export interface DebugRpc {
  call: NodeCall;
}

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
  client: 'forum' | 'feed' | 'chat';
  rpc: DebugRpc | null;
  connected: boolean;
  /** Feed and chat: the dialog's state. */
  isOpen?: boolean;
  onClose?: () => void;
  /** The seed host shown (configuration). */
  seedHost?: string;
  roamingDir?: string;
}

export const DEBUG_REFRESH_MS = 5_000;

export function DebugPanel({ client, rpc, connected, isOpen = true, onClose, seedHost = 'seed.korvalent.net', roamingDir }: DebugPanelProps): ReactNode {
  const modal = client !== 'forum';
  const shown = !modal || isOpen;
  const [info, setInfo] = useState<NodeInfo | null>(null);
  const [sync, setSync] = useState<NodeSyncStatus | null>(null);
  const [peers, setPeers] = useState<PeerInfo[]>([]);
  const [refreshing, setRefreshing] = useState(false);
  const [auto, setAuto] = useState(true);
  const [peersOpen, setPeersOpen] = useState(false);
  const [logsOpen, setLogsOpen] = useState(false);

  const refresh = useCallback(async () => {
    if (!rpc) {
      setInfo(null);
      setSync(null);
      setPeers([]);
      return;
    }
    setRefreshing(true);
    const [i, s, p] = await Promise.all([
      rpc.call('get_info').catch(() => null),
      rpc.call('get_sync_status').catch(() => null),
      rpc.call('get_peers').catch(() => null),
    ]);
    setInfo(i);
    setSync(s);
    setPeers(Array.isArray(p) ? p : []);
    setRefreshing(false);
  }, [rpc]);

  useEffect(() => {
    if (shown) void refresh();
  }, [shown, refresh, connected]);

  useEffect(() => {
    if (!shown || !auto) return;
    const timer = setInterval(() => void refresh(), DEBUG_REFRESH_MS);
    return () => clearInterval(timer);
  }, [shown, auto, refresh]);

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
        <dd>{client === 'forum' ? String(height) : height.toLocaleString()}</dd>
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
