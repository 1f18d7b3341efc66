// The direct-message list: requests to answer, conversations, requests
// waiting for the other side. Names where the node has a profile for the
// other party, else the short form of its key.
import { truncateAddress, useToast, useUserProfile, type DmEntry, type CompactUserProfile } from 'korvalent-frontend';
import { useState, type ReactNode } from 'react';

import type { DmValue } from '../../hooks/useDm';

function DmName({ entry }: { entry: DmEntry }): ReactNode {
  const { profile } = useUserProfile<CompactUserProfile>(/^[0-9a-f]{64}$/i.test(entry.otherPk) ? entry.otherPk.toLowerCase() : null);
  const name = profile?.info?.displayName;
  return (
    <span className="chat-dm-name" title={entry.otherPk}>
      {name || truncateAddress(entry.otherPk)}
    </span>
  );
}

export interface DmPanelProps {
  dm: DmValue;
  onSelect(spaceId: string, otherPk: string): void;
  onNewDm(): void;
}

export function DmPanel({ dm, onSelect, onNewDm }: DmPanelProps): ReactNode {
  const [open, setOpen] = useState(true);
  const [busy, setBusy] = useState<string | null>(null);
  const toast = useToast();
  const none = dm.pendingReceived.length + dm.activeDms.length + dm.pendingSent.length === 0;

  const accept = async (e: DmEntry) => {
    setBusy(e.otherPk);
    const outcome = await dm.acceptRequest(e.spaceId, e.otherPk);
    setBusy(null);
    if (outcome.ok) {
      toast.success('DM request accepted');
      onSelect(outcome.spaceId, e.otherPk);
    } else toast.error(outcome.error);
  };
  const decline = async (e: DmEntry) => {
    setBusy(e.otherPk);
    await dm.declineRequest(e.spaceId, e.otherPk);
    setBusy(null);
    toast.info('DM request declined');
  };

  return (
    <section className="chat-dm-panel">
      <button type="button" className="chat-category-head" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <span aria-hidden="true">{open ? '▾' : '▸'}</span> Direct Messages
        {dm.totalUnread > 0 && (
          <span className="chat-unread-badge" aria-label={`${dm.totalUnread} unread`}>
            {dm.totalUnread}
          </span>
        )}
      </button>
      {open && (
        <div className="chat-dm-body">
          <button type="button" className="kv-button chat-dm-new" onClick={onNewDm}>
            + New DM
          </button>
          {none && <p className="kv-muted chat-sidebar-empty">No DMs yet</p>}
          <ul>
            {dm.pendingReceived.map((e) => (
              <li key={e.otherPk} className="chat-dm-row chat-dm-request">
                <DmName entry={e} />
                <button type="button" className="kv-icon-button" aria-label="Accept DM request" title="Accept" disabled={busy !== null} onClick={() => void accept(e)}>
                  ✓
                </button>
                <button type="button" className="kv-icon-button" aria-label="Decline DM request" title="Decline" disabled={busy !== null} onClick={() => void decline(e)}>
                  ✕
                </button>
              </li>
            ))}
            {dm.activeDms.map((e) => (
              <li key={e.otherPk}>
                <button
                  type="button"
                  className={`chat-dm-row chat-dm-open${e.unreadCount > 0 ? ' unread' : ''}`}
                  onClick={() => {
                    dm.markRead(e.spaceId);
                    onSelect(e.spaceId, e.otherPk);
                  }}
                >
                  <DmName entry={e} />
                  {e.unreadCount > 0 && <span className="chat-dm-dot" aria-label="unread" />}
                </button>
              </li>
            ))}
            {dm.pendingSent.map((e) => (
              <li key={e.otherPk}>
                <button type="button" className="chat-dm-row chat-dm-open" disabled={!e.spaceId} onClick={() => onSelect(e.spaceId, e.otherPk)}>
                  <DmName entry={e} />
                  <span className="kv-muted"> Pending</span>
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}
