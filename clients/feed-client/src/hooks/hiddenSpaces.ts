// The identity's hidden spaces, by name where the node knows one, read each
// time the list is shown, and the way of one back into the space lists.
import { errorText, sameSpaceId, useNodeQueryClient, useNodeRead, useRpc } from 'korvalent-frontend';
import { useMemo, useState } from 'react';

export interface HiddenRow {
  spaceId: string;
  name: string | null;
}

export interface HiddenSpacesValue {
  /** Null while the list is being read; empty after a failed read. */
  rows: HiddenRow[] | null;
  /** The failure of the read, or of the last unhide once one was tried. */
  error: string | null;
  /** The space being unhidden. */
  busy: string | null;
  /** Resolves to whether the node showed the space again; the row then leaves the list. */
  unhide(row: HiddenRow): Promise<boolean>;
}

export function useHiddenSpaces(user: string | null): HiddenSpacesValue {
  const { rpc, connected } = useRpc();
  const client = useNodeQueryClient();
  const queryKey = useMemo(() => ['node', 'feed', 'hidden-spaces', user ?? ''], [user]);
  const list = useNodeRead<HiddenRow[]>({
    queryKey,
    read:
      rpc && user
        ? async () => {
            const [hidden, spaces] = await Promise.all([rpc.call('list_hidden_spaces', { user }), rpc.call('list_spaces', { limit: 200, include_hidden: true })]);
            const listed = spaces?.spaces ?? [];
            const nameOf = (id: string) => listed.find((s) => s.name && sameSpaceId(s.space_id, id))?.name ?? null;
            return (hidden?.spaces ?? []).map((h) => ({ spaceId: h.space_id, name: nameOf(h.space_id) }));
          }
        : undefined,
    ready: Boolean(rpc && connected && user),
    freshMs: 0,
    onMount: 'read',
  });
  const [busy, setBusy] = useState<string | null>(null);
  // Once an unhide was tried, its outcome replaces the read's failure.
  const [action, setAction] = useState<{ error: string | null } | null>(null);

  const unhide = async (row: HiddenRow): Promise<boolean> => {
    if (!rpc || !user) return false;
    setBusy(row.spaceId);
    setAction({ error: null });
    try {
      await rpc.call('unhide_space', { user, space_id: row.spaceId });
      client.setQueryData<HiddenRow[]>(queryKey, (shown) => shown?.filter((r) => r.spaceId !== row.spaceId));
      return true;
    } catch (e) {
      setAction({ error: errorText(e) || 'Failed to unhide' });
      return false;
    } finally {
      setBusy(null);
    }
  };

  const loadError = list.error ? errorText(list.error) || 'Failed to load hidden spaces' : null;
  const rows = list.loading ? null : loadError ? [] : (list.data ?? null);
  return { rows, error: action ? action.error : loadError, busy, unhide };
}
