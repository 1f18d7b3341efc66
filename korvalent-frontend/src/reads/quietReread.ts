// A background re-read of one cached node read, for refreshes the user did
// not ask for (node events, a timer). The answer shown stays until a newer
// one arrives: a failure leaves the cache as it was, with no error beside the
// list on screen, and no loading state shows while it runs.
import type { QueryClient, QueryFunctionContext, QueryKey } from '@tanstack/react-query';

export type QuietRereadOutcome = 'updated' | 'failed' | 'overtaken' | 'read';

/**
 * Reads `queryKey` again through the read its hook registered. Without an
 * answer on screen there is nothing to keep, and the key is read as a plain
 * refetch (its failure shows, as the first read's would). An answer another
 * read stored while this one ran is newer and is kept.
 */
export async function rereadQuietly(client: QueryClient, queryKey: QueryKey): Promise<QuietRereadOutcome> {
  const query = client.getQueryCache().find({ queryKey, exact: true });
  const read = query?.options.queryFn;
  if (!query || typeof read !== 'function' || query.state.data === undefined) {
    await client.refetchQueries({ queryKey, exact: true });
    return 'read';
  }
  const shownAt = query.state.dataUpdatedAt;
  const context = {
    client,
    queryKey,
    signal: new AbortController().signal,
    meta: query.meta,
  } as QueryFunctionContext;
  let answer: unknown;
  try {
    answer = await read(context);
  } catch {
    return 'failed';
  }
  if (query.state.dataUpdatedAt !== shownAt) return 'overtaken';
  client.setQueryData(queryKey, answer);
  return 'updated';
}
