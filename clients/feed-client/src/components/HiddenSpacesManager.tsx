// The identity's hidden spaces, by name where the node knows one, each with
// its way back into the space lists. The dialog around it gives the heading.
import { useIdentityContext, useRpc, useToast } from 'korvalent-frontend';
import type { ReactNode } from 'react';

import { useHiddenSpaces, type HiddenRow } from '../hooks/hiddenSpaces';

export function hiddenSpaceLabel(row: HiddenRow): string {
  return row.name || `${row.spaceId.slice(0, 12)}…${row.spaceId.slice(-6)}`;
}

export function HiddenSpacesManager(): ReactNode {
  const { connected } = useRpc();
  const { identity } = useIdentityContext();
  const user = identity?.publicKey || null;
  const toast = useToast();
  const { rows, error, busy, unhide: unhideRow } = useHiddenSpaces(user);

  const unhide = async (row: HiddenRow) => {
    if (await unhideRow(row)) toast.success(`“${hiddenSpaceLabel(row)}” is shown again`);
  };

  return (
    <div className="feed-hidden-spaces">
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
    </div>
  );
}
