// Threads by their ids, in the order of the ids; ids that fail are left out.
import { useQueries } from '@tanstack/react-query';
import { useMemo } from 'react';

import type { ContentReadOptions } from '../../content/options';
import { contentToThread, type Thread } from '../../content/records';
import { nodeQueries } from '../../reads/nodeQueries';
import { useReadClient } from './nodeRead';

export function useThreadsByIdsWith(
  options: Readonly<ContentReadOptions>,
  ids: readonly string[],
): { threads: Thread[]; loading: boolean } {
  const { rpc, ready, client } = useReadClient(options);
  // Equal lists read nothing anew, whatever their identity.
  const key = ids.join(',');
  const list = useMemo(() => (key ? key.split(',') : []), [key]);
  const reads = useQueries(
    {
      queries: list.map((id) => ({ ...nodeQueries.content(rpc, id), enabled: Boolean(rpc && ready) })),
    },
    client,
  );
  const threads = reads.flatMap((read) => (read.data ? [contentToThread(read.data, new Set(), options.forms)] : []));
  // Not ready yet: the list waits in its loading state.
  const loading = list.length > 0 && (!rpc || !ready || reads.some((read) => read.isPending));
  return { threads, loading };
}
