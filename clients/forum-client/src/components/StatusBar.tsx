import { useRpc } from 'korvalent-frontend';
import type { ReactNode } from 'react';

import { useSyncStatus, type SyncStatus } from '../lib/syncStatus';

function stateLabel(status: SyncStatus): string {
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

const STATE_ICONS: Record<SyncStatus['state'], string> = { synced: '●', syncing: '◐', behind: '◔', offline: '○' };

/** The node answers reads to anyone: a refused credential would otherwise look synced while every signed action fails. */
export const CREDENTIAL_REFUSED_LABEL = 'Node refused access';

export function StatusBar(): ReactNode {
  const { syncStatus } = useSyncStatus();
  const { credentialRefused } = useRpc();
  const label = credentialRefused ? CREDENTIAL_REFUSED_LABEL : stateLabel(syncStatus);
  const openShortcuts = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: '?', bubbles: true }));
  return (
    <footer className="forum-status-bar" role="status" aria-live="polite">
      <span
        className={`forum-sync forum-sync-${credentialRefused ? 'refused' : syncStatus.state}`}
        aria-label={`Sync status: ${label}`}
        title={credentialRefused ? "The node refuses this window's credential: signed actions fail" : undefined}
      >
        <span aria-hidden="true">{credentialRefused ? '✕' : STATE_ICONS[syncStatus.state]}</span> {label}
      </span>
      <span aria-label={`${syncStatus.peerCount} peers connected`}>{syncStatus.peerCount} peers</span>
      <span aria-label={`Storage: ${formatMB(syncStatus.storageMB)} of ${formatMB(syncStatus.storageTargetMB)} MB`}>
        {formatMB(syncStatus.storageMB)}/{formatMB(syncStatus.storageTargetMB)} MB
      </span>
      <button type="button" className="forum-shortcuts" onClick={openShortcuts} aria-label="Show keyboard shortcuts (press ?)">
        Shortcuts <kbd>?</kbd>
      </button>
    </footer>
  );
}
