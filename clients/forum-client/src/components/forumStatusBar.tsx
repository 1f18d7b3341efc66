// The forum's status bar: the node's sync state, peers and storage, and the
// shortcuts' button, on the runtime's bar and its shared sync poll. The
// storage target is the one the settings page sets, so both show one figure.
import { useRpc, useSyncStatus, type StatusBarOptions, type StatusBarReading, type SyncFigures, type SyncState } from 'korvalent-frontend';

import { usePreferences } from '../providers/PreferencesProvider';

function stateLabel(status: SyncFigures): string {
  switch (status.state) {
    case 'synced':
      return 'Synced';
    case 'syncing':
      return `Syncing ${status.chainPercent}%`;
    case 'behind':
      return 'Behind';
    default:
      return 'Offline';
  }
}

/** Megabytes as the bar shows them: one decimal below 10, whole above. */
export function formatMB(mb: number): string {
  if (!Number.isFinite(mb) || mb <= 0) return '0';
  return mb < 10 ? (Math.round(mb * 10) / 10).toString() : Math.round(mb).toString();
}

const STATE_ICONS: Record<SyncState, string> = { synced: '●', syncing: '◐', behind: '◔', offline: '○' };

/** The node answers reads to anyone: a refused credential would otherwise look synced while every signed action fails. */
export const CREDENTIAL_REFUSED_LABEL = 'Node refused access';

/** Before the node's first answer (or the first attempt that finds none). */
export const CONNECTING_LABEL = 'Connecting...';

interface ForumReading extends StatusBarReading {
  syncStatus: SyncFigures;
  credentialRefused: boolean;
  connecting: boolean;
  /** The figures are the last of a node that does not answer. */
  stale: boolean;
  storageTargetMB: number;
}

function useForumReading(): ForumReading {
  const { syncStatus, connecting, stale } = useSyncStatus();
  const { credentialRefused } = useRpc();
  const { preferences } = usePreferences();
  return {
    shown: true,
    syncStatus,
    credentialRefused: Boolean(credentialRefused),
    connecting,
    stale,
    storageTargetMB: preferences.storageTargetMB,
  };
}

const openShortcuts = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: '?', bubbles: true }));

export const FORUM_STATUS_BAR: StatusBarOptions<ForumReading> = {
  useReading: useForumReading,
  element: 'footer',
  className: 'forum-status-bar',
  live: 'bar',
  state: ({ syncStatus, credentialRefused, connecting }) => {
    const text = credentialRefused ? CREDENTIAL_REFUSED_LABEL : connecting ? CONNECTING_LABEL : stateLabel(syncStatus);
    return {
      mark: (
        <>
          <span aria-hidden="true">{credentialRefused ? '✕' : STATE_ICONS[syncStatus.state]}</span>{' '}
        </>
      ),
      text,
      label: `Sync status: ${text}`,
      className: `forum-sync forum-sync-${credentialRefused ? 'refused' : syncStatus.state}`,
      title: credentialRefused ? "The node refuses this window's credential: signed actions fail" : undefined,
    };
  },
  figures: ({ syncStatus: { peerCount, storageMB }, storageTargetMB, stale }) => {
    const figures = [
      { text: `${peerCount} peers`, label: `${peerCount} peers connected` },
      {
        text: `${formatMB(storageMB)}/${formatMB(storageTargetMB)} MB`,
        label: `Storage: ${formatMB(storageMB)} of ${formatMB(storageTargetMB)} MB`,
      },
    ];
    return stale
      ? [{ text: 'Last known:', className: 'forum-muted' }, ...figures.map((f) => ({ ...f, className: 'forum-muted' }))]
      : figures;
  },
  end: () => (
    <button type="button" className="forum-shortcuts" onClick={openShortcuts} aria-label="Show keyboard shortcuts (press ?)">
      Shortcuts <kbd>?</kbd>
    </button>
  ),
};
