// The display name the node keeps for its own identity. Fetched when the
// connection comes up; changing it needs the node's own credential (the
// shell's cookie or a request signed by the node key).
import { useQuery } from '@tanstack/react-query';
import { useCallback, useState } from 'react';

import { nodeKeys, nodeQueries, useNodeQueryClient } from '../reads/nodeQueries';
import { useRpc } from '../providers/RpcProvider';
import { errorMessage } from '../rpc/rpcErrors';
import { failedLast, readAgain, useReadAgainOn } from '../reads/useNodePoll';

/** The input's limit; the node refuses longer names too. */
export const IDENTITY_NAME_MAX_LENGTH = 64;

export interface IdentityNameValue {
  name: string | null;
  loading: boolean;
  saving: boolean;
  error: string | null;
  /** A name, or null (or blank) to clear it; resolves to whether the node took it. */
  updateName(name: string | null): Promise<boolean>;
  refetch(): Promise<void>;
}

const FETCH_FAILED = 'Failed to fetch display name';
const UPDATE_FAILED = 'Failed to update display name';

export function useIdentityName(): IdentityNameValue {
  const { rpc, connected } = useRpc();
  const client = useNodeQueryClient();
  const usable = rpc !== null && connected;
  const query = useQuery(nodeQueries.identityName(usable ? rpc : null), client);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const key = nodeKeys.identityName();

  // A new connection reads the name again.
  useReadAgainOn(key, usable, rpc);

  const { refetch: readNow } = query;
  const refetch = useCallback(async () => {
    if (!usable) return;
    setSaveError(null);
    await readNow();
  }, [usable, readNow]);

  const updateName = useCallback(
    async (next: string | null): Promise<boolean> => {
      if (!rpc || !connected) {
        setSaveError(UPDATE_FAILED);
        return false;
      }
      const trimmed = next === null ? null : next.trim() || null;
      setSaving(true);
      setSaveError(null);
      // A read out before the save cannot undo it: it is dropped (and read
      // again should the save fail); one started during the save wins.
      const dropped = client.getQueryState(key)?.fetchStatus === 'fetching';
      await client.cancelQueries({ queryKey: key, exact: true });
      const startedAt = Date.now();
      let saved = false;
      try {
        const result = await rpc.call('set_identity_name', { name: trimmed });
        if (!result?.success) {
          setSaveError(UPDATE_FAILED);
          return false;
        }
        const state = client.getQueryState(key);
        if (state?.fetchStatus !== 'fetching' && (state?.dataUpdatedAt ?? 0) < startedAt) {
          client.setQueryData(key, typeof result.identity_name === 'string' ? result.identity_name : null);
        }
        saved = true;
        return true;
      } catch (e) {
        setSaveError(errorMessage(e, UPDATE_FAILED));
        return false;
      } finally {
        setSaving(false);
        if (dropped && !saved) readAgain(client, key);
      }
    },
    // key: the same for every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [rpc, connected, client],
  );

  const readError = usable && !query.isFetching && failedLast(query) ? errorMessage(query.error, FETCH_FAILED) : null;
  // Until the first read on a connection ends, a connected hook is loading:
  // no "no name" shows before the node has said.
  const unanswered = query.dataUpdatedAt === 0 && query.errorUpdatedAt === 0;
  return {
    name: query.data ?? null,
    loading: usable && (query.isFetching || unanswered),
    saving,
    error: saveError ?? readError,
    updateName,
    refetch,
  };
}
