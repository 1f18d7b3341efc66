// The feed's shared reads: the runtime's reading hooks bound to the feed's
// options, its private-space lists, and the node-held content keys.
import {
  createContentReads,
  nodeKeys,
  rereadQuietly,
  useNodeQueryClient,
  useRefreshOnEvents,
  usePrivateContent as usePrivateContentWith,
  usePrivateSpaceIds as usePrivateSpaceIdsWith,
  usePrivateSpaces as usePrivateSpacesWith,
  useRpc,
  type PrivateContentValue,
  type PrivateSpaceIdsValue,
  type PrivateSpacesValue,
  type SpacesState,
  type SpaceThreadsState,
} from 'korvalent-frontend';
import { useMemo } from 'react';

import { logger } from '../lib/logger';
import { feedCalls, type FeedCalls } from '../lib/nodeCalls';
import { feedProfile } from '../profile';

const reads = feedProfile.contentReads!;
export const feedReads = createContentReads(reads);

const SPACE_LIST_EVENTS = ['space_updated', 'block_created'] as const;
const THREAD_PAGE_EVENTS = ['content_new', 'content_engaged'] as const;

/** The connected node's endpoint, or null: event subscriptions live only while connected. */
function useConnectedEndpoint(): string | null {
  const { rpc, connected } = useRpc();
  return rpc && connected ? rpc.getEndpoint() : null;
}

/**
 * Social spaces with a name, cached and re-read as the node learns names;
 * re-read in the background when spaces change or a block forms.
 */
export function useSpaces(): SpacesState {
  const state = feedReads.useSpaces();
  const client = useNodeQueryClient();
  useRefreshOnEvents({
    url: useConnectedEndpoint(),
    events: SPACE_LIST_EVENTS,
    // The list stays on screen, and a re-read that fails leaves it there with no error.
    refresh: () => void rereadQuietly(client, nodeKeys.spaces(reads.spaces.cacheKey)),
  });
  return state;
}

/** One page of a space's threads, re-read in the background when content in the space is added or engaged. */
export function useSpaceThreads(
  spaceId: string | null | undefined,
  page: { offset?: number; limit?: number } = {},
): SpaceThreadsState {
  const state = feedReads.useSpaceThreads(spaceId, page);
  const client = useNodeQueryClient();
  const { offset = 0, limit = 50 } = page;
  useRefreshOnEvents({
    url: useConnectedEndpoint(),
    events: THREAD_PAGE_EVENTS,
    spaceId: spaceId || undefined,
    enabled: Boolean(spaceId),
    refresh: () => void rereadQuietly(client, nodeKeys.threads(spaceId ?? '', offset, limit)),
  });
  return state;
}
export const useThread = feedReads.useThread;
export const useReplies = feedReads.useReplies;
export const useReactions = feedReads.useReactions;

const PRIVATE_LISTS = { logger };

export function usePrivateSpaces(userKey: string | null | undefined): PrivateSpacesValue {
  return usePrivateSpacesWith(userKey, PRIVATE_LISTS);
}

/** The identity's private spaces in both id forms. */
export function usePrivateSpaceIds(userKey: string | null | undefined): PrivateSpaceIdsValue {
  return usePrivateSpaceIdsWith(userKey, PRIVATE_LISTS);
}

export function usePrivateContent(): PrivateContentValue {
  return usePrivateContentWith({ logger });
}

/** The named calls over the connected client, or null without one. */
export function useFeedCalls(): FeedCalls | null {
  const { rpc } = useRpc();
  return useMemo(() => (rpc ? feedCalls(rpc) : null), [rpc]);
}
