// The display name the node keeps for its own identity. Fetched when the
// connection comes up; changing it needs the node's own credential (the
// shell's cookie or a request signed by the node key).
import { useCallback, useEffect, useRef, useState } from 'react';

import type { KorvalentRpc } from '../lib/rpc';
import { useRpc } from '../providers/RpcProvider';
import { errorMessage } from '../lib/rpcErrors';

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
  const [name, setName] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  // The connection whose first read has ended: until then a connected
  // hook is loading, so that no "no name" shows before the node has said.
  const [readFor, setReadFor] = useState<KorvalentRpc | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Each fetch or update takes a number; only the latest may set the name,
  // so a slow fetch cannot undo a save that finished after it started.
  const latest = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const refetch = useCallback(async () => {
    if (!rpc || !connected) return;
    const turn = ++latest.current;
    setLoading(true);
    setError(null);
    try {
      const result = await rpc.call('get_identity_name', {});
      if (mounted.current && turn === latest.current) {
        setName(typeof result?.identity_name === 'string' ? result.identity_name : null);
      }
    } catch (e) {
      if (mounted.current && turn === latest.current) setError(errorMessage(e, FETCH_FAILED));
    } finally {
      if (mounted.current) {
        setLoading(false);
        setReadFor(rpc);
      }
    }
  }, [rpc, connected]);

  useEffect(() => {
    if (rpc && connected) void refetch();
  }, [rpc, connected, refetch]);

  const updateName = useCallback(
    async (next: string | null): Promise<boolean> => {
      if (!rpc || !connected) {
        setError(UPDATE_FAILED);
        return false;
      }
      const trimmed = next === null ? null : next.trim() || null;
      const turn = ++latest.current;
      setSaving(true);
      setError(null);
      try {
        const result = await rpc.call('set_identity_name', { name: trimmed });
        if (!result?.success) {
          if (mounted.current) setError(UPDATE_FAILED);
          return false;
        }
        if (mounted.current && turn === latest.current) {
          setName(typeof result.identity_name === 'string' ? result.identity_name : null);
        }
        return true;
      } catch (e) {
        if (mounted.current) setError(errorMessage(e, UPDATE_FAILED));
        return false;
      } finally {
        if (mounted.current) setSaving(false);
      }
    },
    [rpc, connected],
  );

  const awaitingFirstRead = connected && rpc !== null && readFor !== rpc;
  return { name, loading: loading || awaitingFirstRead, saving, error, updateName, refetch };
}
