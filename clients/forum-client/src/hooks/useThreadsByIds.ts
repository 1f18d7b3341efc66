// Threads by their ids, in the order of the ids; ids that fail are left out.
import { useRpc, type ContentResult } from 'korvalent-frontend';
import { useEffect, useState } from 'react';

import { contentToThread, type Thread } from '../lib/content';

export function useThreadsByIds(ids: readonly string[]): { threads: Thread[]; loading: boolean } {
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const key = ids.join(',');
  const [threads, setThreads] = useState<Thread[]>([]);
  const [loading, setLoading] = useState(ids.length > 0);

  useEffect(() => {
    const list = key ? key.split(',') : [];
    if (list.length === 0) {
      setThreads([]);
      setLoading(false);
      return;
    }
    if (!rpc || !ready) return;
    let live = true;
    setLoading(true);
    void Promise.all(
      list.map((id) =>
        rpc.call<ContentResult>('get_content', { content_id: id }).then(
          (result) => contentToThread(result),
          () => null,
        ),
      ),
    ).then((read) => {
      if (!live) return;
      setThreads(read.filter((t): t is Thread => t !== null));
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, [rpc, ready, key]);

  return { threads, loading };
}
