// The status bar along a client's bottom edge: one frame (a state, figures,
// the right end) whose options say what the client reads and how it words it.
import type { ReactNode } from 'react';

import { useHostNodeStatus, type HostNodeStatus, type HostNodeStatusOptions } from '../hooks/useHostNodeStatus';
import { useNetworkStatus, type NetworkStatusValue } from '../hooks/useNetworkStatus';
import type { SyncState } from '../hooks/useSyncStatus';
import { HostNodeControls } from './HostNodeControls';

/** One piece of the bar: its text, and what it tells assistive technology and the pointer. */
export interface StatusBarPart {
  text: ReactNode;
  label?: string;
  className?: string;
  title?: string;
}

export interface StatusBarReading {
  /** False: the bar renders nothing. */
  shown: boolean;
}

export interface StatusBarOptions<R extends StatusBarReading> {
  /** Reads what the bar shows. Called as a hook: a bar keeps its options for its life. */
  useReading(): R;
  element: 'footer' | 'div';
  className: string;
  /** The polite live region: the whole bar, or its state alone. */
  live: 'bar' | 'state';
  /** The state, its mark before its text. */
  state(reading: R): StatusBarPart & { mark: ReactNode };
  figures(reading: R): readonly StatusBarPart[];
  /** The right end (the forum's shortcuts, the host's node controls). */
  end?(reading: R): ReactNode;
}

const LIVE = { role: 'status', 'aria-live': 'polite' } as const;

function Part({ part, live, children }: { part: StatusBarPart; live?: boolean; children: ReactNode }): ReactNode {
  return (
    <span className={part.className} aria-label={part.label} title={part.title} {...(live ? LIVE : {})}>
      {children}
    </span>
  );
}

export function StatusBar<R extends StatusBarReading>({ options }: { options: StatusBarOptions<R> }): ReactNode {
  const reading = options.useReading();
  if (!reading.shown) return null;
  const state = options.state(reading);
  const Bar = options.element;
  return (
    <Bar className={options.className} {...(options.live === 'bar' ? LIVE : {})}>
      <Part part={state} live={options.live === 'state'}>
        {state.mark}
        {state.text}
      </Part>
      {options.figures(reading).map((figure, i) => (
        <Part key={i} part={figure}>
          {figure.text}
        </Part>
      ))}
      {options.end?.(reading)}
    </Bar>
  );
}

const SYNC_TONES: Record<SyncState, [string, string]> = {
  synced: ['Synced', 'kv-ok'],
  syncing: ['Syncing', 'kv-warn'],
  behind: ['Behind', 'kv-warn'],
  offline: ['Offline', 'kv-bad'],
};

function useNetworkReading(): NetworkStatusValue & StatusBarReading {
  return { ...useNetworkStatus(), shown: true };
}

/** The network bar of the clients that read the node's sync state and peers (each instance its own view of one shared poll). */
export const NETWORK_STATUS_BAR: StatusBarOptions<NetworkStatusValue & StatusBarReading> = {
  useReading: useNetworkReading,
  element: 'div',
  className: 'kv-status-bar',
  live: 'bar',
  state: ({ loading, error, status }) => {
    const [text, className] = loading
      ? ['Connecting...', 'kv-muted']
      : error || !status
        ? ['Disconnected', 'kv-bad']
        : SYNC_TONES[status.state];
    return { mark: <span className="kv-dot" />, text, className };
  },
  figures: ({ status, error }) => {
    if (!status) return [];
    const figures: StatusBarPart[] = [
      { text: `Sync ${Math.round(status.chainPercent)}%` },
      { text: `Peers ${status.peerCount}` },
      { text: `Storage ${status.storageMB.toFixed(1)} MB` },
    ];
    // A node that does not answer has no current figures: the last ones are marked as such.
    if (!error) return figures;
    return [
      { text: 'Last known:', className: 'kv-muted' },
      ...figures.map((figure) => ({ ...figure, className: 'kv-muted' })),
    ];
  },
};

export interface HostStatusBarOptions extends HostNodeStatusOptions {
  /** Where the controls' "Documentation" leads. */
  documentationUrl: string;
}

type HostReading = HostNodeStatus & StatusBarReading;

function hostState({ status }: HostReading): StatusBarPart & { mark: ReactNode } {
  const [mark, text, className] = !status
    ? ['○', 'Checking...', 'kv-muted']
    : !status.running
      ? ['✕', 'Stopped', 'kv-bad']
      : status.peer_count === 0
        ? ['↻', 'Connecting...', 'kv-warn']
        : ['✓', 'Running', 'kv-ok'];
  return { mark: `${mark} `, text, className, label: `Node status: ${text}` };
}

/**
 * The bar of a client page that is the top page of a host window: the
 * host's node status and its controls; nothing inside a frame or a browser.
 * Make the options once (a module constant): the bar reads through them.
 */
export function hostStatusBar({ documentationUrl, ...host }: HostStatusBarOptions): StatusBarOptions<HostReading> {
  const useHostReading = (): HostReading => useHostNodeStatus(host);
  return {
    useReading: useHostReading,
    element: 'div',
    className: 'kv-status-bar',
    live: 'state',
    state: hostState,
    figures: ({ status }) =>
      status?.running
        ? [
            { text: `Peers ${status.peer_count}`, className: status.peer_count === 0 ? 'kv-warn' : undefined },
            { text: `Network ${status.network}` },
            { text: `RPC :${status.rpc_port}` },
          ]
        : [],
    end: (reading) => <HostNodeControls node={reading} documentationUrl={documentationUrl} />,
  };
}
