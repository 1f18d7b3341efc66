// Browse the node's named public spaces, join or leave them, and (in node
// mode) join a private server by its invite code.
import { errorMessage, useSignerIdentity, useDialogFocus, useRpc, useSpaceInvites, useToast } from 'korvalent-frontend';
import { useMemo, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { useFollowSpaceAction, useSpaceDirectory, type BrowsedSpace } from '../hooks/spaceMembership';
import { postsText, serverColor, serverInitials } from '../lib/servers';

export interface SpaceBrowserModalProps {
  isOpen: boolean;
  onClose(): void;
  onChanged(): void;
}

export function SpaceBrowserModal({ isOpen, onClose, onChanged }: SpaceBrowserModalProps): ReactNode {
  const { rpc } = useRpc();
  const { identity, mode } = useSignerIdentity();
  const key = identity?.publicKey ?? null;
  const toast = useToast();
  const navigate = useNavigate();
  const { rows, loading, setFollowed } = useSpaceDirectory(isOpen, key);
  const follow = useFollowSpaceAction();
  const { redeem: redeemInvite } = useSpaceInvites();
  const [filter, setFilter] = useState('');
  const [busyId, setBusyId] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const [joining, setJoining] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);
  useDialogFocus(isOpen, dialog, { onEscape: onClose });

  const shown = useMemo(() => {
    const f = filter.trim().toLowerCase();
    return f ? rows.filter((r) => r.name.toLowerCase().includes(f)) : rows;
  }, [rows, filter]);

  if (!isOpen) return null;

  const toggle = async (row: BrowsedSpace) => {
    if (busyId || !follow || !key) return;
    setBusyId(row.id);
    try {
      await follow(key, row.id, !row.followed);
      setFollowed(row.id, !row.followed);
      onChanged();
    } catch (e) {
      toast.error(errorMessage(e, 'Could not update follow'));
    } finally {
      setBusyId(null);
    }
  };

  const redeem = async () => {
    const blob = code.trim();
    if (!blob || !rpc || joining) return;
    setJoining(true);
    try {
      const joined = await redeemInvite(blob);
      toast.success(`Joined ${joined.name || 'private channel'}`);
      setCode('');
      onChanged();
      onClose();
      navigate(`/channels/${joined.spaceIdBech32}`);
    } catch (e) {
      toast.error(errorMessage(e, 'Could not redeem this invite'));
    } finally {
      setJoining(false);
    }
  };

  return (
    <div className="kv-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={dialog} className="kv-modal chat-modal chat-browser" role="dialog" aria-modal="true" aria-labelledby="chat-browse-title">
        <div className="chat-modal-head">
          <h2 id="chat-browse-title">Browse spaces</h2>
          <button type="button" className="kv-icon-button" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </div>
        <input className="kv-input chat-browser-filter" placeholder="Filter spaces…" aria-label="Filter spaces" value={filter} onChange={(e) => setFilter(e.target.value)} />
        <div className="chat-browser-rows">
          {loading ? (
            <p className="kv-muted">Loading spaces…</p>
          ) : rows.length === 0 ? (
            <p className="kv-muted">No public spaces are visible yet. As your node syncs, spaces appear here.</p>
          ) : shown.length === 0 ? (
            <p className="kv-muted">No spaces match that filter.</p>
          ) : (
            shown.map((row) => (
              <div key={row.id} className="kv-row chat-browser-row">
                <span className="chat-avatar" style={{ background: serverColor(row.id) }} aria-hidden="true">
                  {serverInitials(row.name)}
                </span>
                <div className="kv-grow">
                  {row.followed ? (
                    <button
                      type="button"
                      className="chat-link"
                      onClick={() => {
                        onClose();
                        navigate(`/channels/${row.id}`);
                      }}
                    >
                      {row.name}
                    </button>
                  ) : (
                    <span>{row.name}</span>
                  )}
                  <div className="kv-hint">{postsText(row.postCount)}</div>
                </div>
                <button type="button" className={`kv-button${row.followed ? '' : ' kv-button-primary'}`} disabled={busyId !== null} onClick={() => void toggle(row)}>
                  {busyId === row.id ? '…' : row.followed ? 'Leave' : 'Join'}
                </button>
              </div>
            ))
          )}
        </div>
        {mode === 'node' && (
          <section className="chat-browser-invite">
            <h3>Join a private channel</h3>
            <p className="kv-hint">
              Paste an invite code (starts with <code>korvinv1:</code>) someone shared with you.
            </p>
            <textarea className="kv-input chat-textarea" rows={2} placeholder="korvinv1:…" aria-label="Invite code" value={code} onChange={(e) => setCode(e.target.value)} />
            <div className="kv-actions">
              <button type="button" className="kv-button kv-button-primary" disabled={joining || !code.trim()} onClick={() => void redeem()}>
                {joining ? 'Joining…' : 'Join private channel'}
              </button>
            </div>
          </section>
        )}
      </div>
    </div>
  );
}
