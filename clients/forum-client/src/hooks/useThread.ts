// One thread by content id. First version: a plain read (the recovery
// through request_content to come).
import { useRpc, type ContentResult } from 'korvalent-frontend';
import { useCallback, useEffect, useState } from 'react';

import { contentToThread, type Thread } from '../lib/content';

export interface ThreadState {
  thread: Thread | null;
  loading: boolean;
  error: string | null;
  fetching: boolean;
  refetch(): void;
}

export function useThread(contentId: string | null | undefined): ThreadState {
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const [thread, setThread] = useState<Thread | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!rpc || !ready || !contentId) {
      setLoading(false);
      return;
    }
    let live = true;
    setLoading(true);
    rpc
      .call<ContentResult>('get_content', { content_id: contentId })
      .then((result) => {
        if (live) setThread(contentToThread(result));
      })
      .catch((e: unknown) => {
        if (live) setError(e instanceof Error ? e.message : String(e));
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [rpc, ready, contentId]);

  const refetch = useCallback(() => {
    if (!rpc || !contentId) return;
    rpc
      .call<ContentResult>('get_content', { content_id: contentId })
      .then((result) => setThread(contentToThread(result)))
      .catch((e: unknown) => console.warn('[useThread] refetch failed', e));
  }, [rpc, contentId]);
  return { thread, loading, error, fetching: false, refetch };
}
