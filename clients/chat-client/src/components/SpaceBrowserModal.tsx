// Browse the node's named public spaces, join or leave them, and (in node
// mode) join a private server by its invite code.
import { errorMessage, spaceIdKey, useChatIdentity, useDialogFocus, useRpc, useToast } from 'korvalent-frontend';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { listFollowedIds, listSocialSpaces } from '../lib/nodeCalls';
import { postsText, serverColor, serverInitials } from '../lib/servers';

interface Row {
  id: string;
  name: string;
  postCount: number;
  followed: boolean;
}

export interface SpaceBrowserModalProps {
  isOpen: boolean;
  onClose(): void;
  onChanged(): void;
}

export function SpaceBrowserModal({ isOpen, onClose, onChanged }: SpaceBrowserModalProps): ReactNode {
  const { rpc, connected } = useRpc();
  const { identity, mode } = useChatIdentity();
  const key = identity?.publicKey ?? null;
  const toast = useToast();
  const navigate = useNavigate();
  const [rows, setRows] = useState<Row[]>([]);
  const [loading, setLoading] = useState(false);
  const [filter, setFilter] = useState('');
  const [busyId, setBusyId] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const [joining, setJoining] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);
  useDialogFocus(isOpen, dialog, { onEscape: onClose });

  useEffect(() => {
    if (!isOpen || !rpc || !connected || !key) return;
    let live = true;
    setLoading(true);
    Promise.all([listSocialSpaces(rpc), listFollowedIds(rpc, key)])
      .then(([listed, followed]) => {
        if (!live) return;
        const keys = new Set([...followed].map(spaceIdKey));
        setRows(
          listed.spaces
            .filter((s) => s.name)
            .map((s) => ({ id: s.space_id, name: s.name!, postCount: s.post_count, followed: keys.has(spaceIdKey(s.space_id)) }))
            .sort((a, b) => b.postCount - a.postCount || a.name.localeCompare(b.name)),
        );
      })
      .catch((e) => live && toast.error(errorMessage(e, 'Failed to load spaces')))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
    // The toast functions are stable for the provider's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, rpc, connected, key]);

  const shown = useMemo(() => {
    const f = filter.trim().toLowerCase();
    return f ? rows.filter((r) => r.name.toLowerCase().includes(f)) : rows;
  }, [rows, filter]);

  if (!isOpen) return null;

  const toggle = async (row: Row) => {
    if (busyId || !rpc || !key) return;
    setBusyId(row.id);
    try {
      await rpc.call(row.followed ? 'unfollow_space' : 'follow_space', { user: key, space_id: row.id });
      setRows((list) => list.map((r) => (r.id === row.id ? { ...r, followed: !r.followed } : r)));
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
      const joined = await rpc.call('redeem_space_invite', { blob });
      toast.success(`Joined ${joined?.name || 'private channel'}`);
      setCode('');
      onChanged();
      onClose();
      const id = joined?.space_id_bech32 || joined?.space_id;
      if (id) navigate(`/channels/${id}`);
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
