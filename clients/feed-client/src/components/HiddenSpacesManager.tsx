// The identity's hidden spaces, by name where the node knows one, each with
// its way back into the space lists.
import { errorText, sameSpaceId, useIdentityContext, useRpc, useToast } from 'korvalent-frontend';
import { useEffect, useState, type ReactNode } from 'react';

export interface HiddenRow {
  spaceId: string;
  name: string | null;
}

export function hiddenSpaceLabel(row: HiddenRow): string {
  return row.name || `${row.spaceId.slice(0, 12)}…${row.spaceId.slice(-6)}`;
}

export function HiddenSpacesManager(): ReactNode {
  const { rpc, connected } = useRpc();
  const { identity } = useIdentityContext();
  const user = identity?.publicKey || null;
  const toast = useToast();
  const [rows, setRows] = useState<HiddenRow[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);

  useEffect(() => {
    if (!rpc || !connected || !user) return;
    let live = true;
    setRows(null);
    setError(null);
    Promise.all([rpc.call('list_hidden_spaces', { user }), rpc.call('list_spaces', { limit: 200, include_hidden: true })]).then(
      ([hidden, spaces]) => {
        if (!live) return;
        const listed = spaces?.spaces ?? [];
        const nameOf = (id: string) => listed.find((s) => s.name && sameSpaceId(s.space_id, id))?.name ?? null;
        setRows((hidden?.spaces ?? []).map((h) => ({ spaceId: h.space_id, name: nameOf(h.space_id) })));
      },
      (e: unknown) => {
        if (!live) return;
        setRows([]);
        setError(errorText(e) || 'Failed to load hidden spaces');
      },
    );
    return () => {
      live = false;
    };
  }, [rpc, connected, user]);

  const unhide = async (row: HiddenRow) => {
    if (!rpc || !user) return;
    setBusy(row.spaceId);
    setError(null);
    try {
      await rpc.call('unhide_space', { user, space_id: row.spaceId });
      setRows((shown) => shown?.filter((r) => r.spaceId !== row.spaceId) ?? null);
      toast.success(`“${hiddenSpaceLabel(row)}” is shown again`);
    } catch (e) {
      setError(errorText(e) || 'Failed to unhide');
    } finally {
      setBusy(null);
    }
  };

  return (
    <section className="kv-card feed-hidden-spaces" aria-labelledby="feed-hidden-spaces-heading">
      <h2 id="feed-hidden-spaces-heading">Hidden Spaces</h2>
      <p className="feed-muted">
        Spaces you've hidden don't appear in Discover, your feed sources, or search. They still exist on the network.
      </p>
      {error && (
        <p className="kv-error-text" role="alert">
          {error}
        </p>
      )}
      {!user || !connected ? (
        <p className="feed-muted">Connect to your node with an identity to see your hidden spaces.</p>
      ) : rows === null ? (
        <p className="kv-loading" role="status">
          <span className="kv-spinner" aria-hidden="true" />
          Loading…
        </p>
      ) : rows.length === 0 ? (
        <div className="feed-hidden-empty">
          <p>No hidden spaces.</p>
          <p className="feed-muted">Right-click a space in Discover to hide it.</p>
        </div>
      ) : (
        <ul className="feed-hidden-list">
          {rows.map((row) => (
            <li key={row.spaceId}>
              <span className="feed-hidden-name" title={row.spaceId}>
                {hiddenSpaceLabel(row)}
              </span>
              <button type="button" className="kv-button" disabled={busy === row.spaceId} onClick={() => void unhide(row)}>
                {busy === row.spaceId ? 'Unhiding…' : 'Unhide'}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
