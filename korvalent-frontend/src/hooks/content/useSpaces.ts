// A client's social spaces. A list read within the last 5 minutes shows from
// the cache; else one kept in the "sc:" store shows at once (even before the
// node is connected) and is read again from the node a moment later. Spaces
// whose name the node lacks stay hidden until a name lookup brings it.
import type { QueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useState } from 'react';

import type { ContentReadOptions, SpaceListOptions } from '../../content/options';
import { failureText, spaceFromSummary, type Space } from '../../content/records';
import type { Logger } from '../../shared/logger';
import { askSpaceName, nodeKeys } from '../../reads/nodeQueries';
import type { KorvalentRpc } from '../../rpc/rpc';
import { getStoredEntries } from '../../content/storedEntries';
import type { SpaceSummary } from '../../types/node';
import { useNodeRead, useReadClient } from './nodeRead';

export interface SpacesState {
  spaces: Space[];
  loading: boolean;
  error: string | null;
  refetch(): void;
}

const MEMORY_TTL_MS = 5 * 60_000;
const STORAGE_TTL_MS = 30 * 60_000;
const PAGE_SIZE = 100;
const PLACEHOLDER_NAME = /^Space [0-9a-f]{8}$/;

/**
 * How often an empty list has been read again, kept in the cache beside the
 * list for the cache's life, whatever the number of hook instances: an empty
 * list is read again a bounded number of times (name lookups go out once per
 * space, on the cache too).
 */
const emptyRereads = {
  get: (client: QueryClient, cacheKey: string) => client.getQueryData<number>(nodeKeys.spaceListEmptyRereads(cacheKey)) ?? 0,
  set: (client: QueryClient, cacheKey: string, count: number) =>
    client.getQueryCache().build(client, { queryKey: nodeKeys.spaceListEmptyRereads(cacheKey), gcTime: Infinity }).setData(count),
};

/** The social entries of the node's list: page by page up to its total, or the first page. */
async function listSocialSpaces(rpc: KorvalentRpc, list: Readonly<SpaceListOptions>): Promise<SpaceSummary[]> {
  const seen = new Set<string>();
  const social: SpaceSummary[] = [];
  for (let offset = 0; ; offset += PAGE_SIZE) {
    const page = await rpc.call('list_spaces', { limit: PAGE_SIZE, offset });
    let fresh = 0;
    for (const entry of page?.spaces ?? []) {
      if (seen.has(entry.space_id)) continue;
      seen.add(entry.space_id);
      fresh += 1;
      if (entry.class === 'social' && !(list.hideAppSpaces && entry.app)) social.push(entry);
    }
    // A node that answers an empty page, or one with nothing new, ends the walk.
    if (!list.allPages || fresh === 0 || offset + PAGE_SIZE >= (page?.total ?? 0)) return social;
  }
}

async function readSpaces(
  rpc: KorvalentRpc,
  options: Readonly<ContentReadOptions>,
  client: QueryClient,
  logger: Logger,
): Promise<Space[]> {
  const list = options.spaces;
  const key = nodeKeys.spaces(list.cacheKey);
  const rereadLater = (ms: number) => setTimeout(() => void client.invalidateQueries({ queryKey: key, exact: true }), ms);
  const social = await listSocialSpaces(rpc, list);
  const spaces = social.filter((entry) => entry.name).map((entry) => spaceFromSummary(entry, options.forms));
  if (spaces.length > 0 || list.cacheEmpty) {
    getStoredEntries().set(list.cacheKey, spaces, STORAGE_TTL_MS);
    emptyRereads.set(client, list.cacheKey, 0);
  } else if (list.emptyRetry) {
    const tries = emptyRereads.get(client, list.cacheKey);
    if (tries < list.emptyRetry.times) {
      emptyRereads.set(client, list.cacheKey, tries + 1);
      rereadLater(list.emptyRetry.intervalMs);
    }
  }
  const needsName = (entry: SpaceSummary) =>
    !entry.name || (list.askPlaceholderNames && PLACEHOLDER_NAME.test(entry.name));
  const onError = (e: unknown) => logger.warn('[Spaces] resolve_space_name failed', failureText(e, String(e)));
  const asked = social.filter((entry) => needsName(entry) && askSpaceName(rpc, entry.space_id, { client, onError }));
  if (asked.length > 0) rereadLater(list.rereadAfterNamesMs);
  return spaces;
}

export function useSpacesWith(options: Readonly<ContentReadOptions>, logger: Logger): SpacesState {
  const { rpc, ready, client } = useReadClient(options);
  const list = options.spaces;
  const kept = (spaces: Space[]) => list.cacheEmpty || spaces.length > 0;
  const read = useNodeRead<Space[]>({
    queryKey: nodeKeys.spaces(list.cacheKey),
    read: rpc ? () => readSpaces(rpc, options, client, logger) : undefined,
    ready,
    freshMs: (spaces) => (kept(spaces) ? MEMORY_TTL_MS : 0),
    onMount: 'keep',
    seed: () => {
      const stored = getStoredEntries().get<Space[]>(list.cacheKey);
      return stored && kept(stored) ? stored : undefined;
    },
    refreshInForeground: list.refreshAfterStoredShowsLoading,
  });

  // An error is cleared when the client becomes ready; a later failure shows again.
  const [clearedAt, setClearedAt] = useState(0);
  useEffect(() => {
    if (ready) setClearedAt(Date.now());
  }, [ready, rpc]);
  const errorAt = read.error ? (client.getQueryState(nodeKeys.spaces(list.cacheKey))?.errorUpdatedAt ?? 0) : 0;
  const error = read.error && errorAt >= clearedAt ? failureText(read.error, 'Failed to fetch spaces') : null;

  const { refetch: readAgain } = read;
  const refetch = useCallback(() => {
    if (ready) void readAgain().catch(() => {});
  }, [ready, readAgain]);
  return { spaces: read.data ?? [], loading: read.loading, error, refetch };
}

/** Reads every client's space list again (after a post or a new space changed the counts). */
export function invalidateSpaceLists(client: QueryClient): Promise<void> {
  return client.invalidateQueries({ queryKey: ['node', 'spaces'] });
}
