// The forum's status bar: the node's sync state, peers and storage, and the
// shortcuts' button, on the runtime's bar and its shared sync poll.
import { useRpc, useSyncStatus, type StatusBarOptions, type StatusBarReading, type SyncFigures, type SyncState } from 'korvalent-frontend';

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

interface ForumReading extends StatusBarReading {
  syncStatus: SyncFigures;
  credentialRefused: boolean;
}

function useForumReading(): ForumReading {
  const { syncStatus } = useSyncStatus();
  const { credentialRefused } = useRpc();
  return { shown: true, syncStatus, credentialRefused: Boolean(credentialRefused) };
}

const openShortcuts = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: '?', bubbles: true }));

export const FORUM_STATUS_BAR: StatusBarOptions<ForumReading> = {
  useReading: useForumReading,
  element: 'footer',
  className: 'forum-status-bar',
  live: 'bar',
  state: ({ syncStatus, credentialRefused }) => {
    const text = credentialRefused ? CREDENTIAL_REFUSED_LABEL : stateLabel(syncStatus);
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
  figures: ({ syncStatus: { peerCount, storageMB, storageTargetMB } }) => [
    { text: `${peerCount} peers`, label: `${peerCount} peers connected` },
    {
      text: `${formatMB(storageMB)}/${formatMB(storageTargetMB)} MB`,
      label: `Storage: ${formatMB(storageMB)} of ${formatMB(storageTargetMB)} MB`,
    },
  ],
  end: () => (
    <button type="button" className="forum-shortcuts" onClick={openShortcuts} aria-label="Show keyboard shortcuts (press ?)">
      Shortcuts <kbd>?</kbd>
    </button>
  ),
};
