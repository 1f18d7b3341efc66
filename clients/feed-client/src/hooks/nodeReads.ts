// The feed's shared reads: the runtime's reading hooks bound to the feed's
// options, its private-space lists, and the node-held content keys.
import {
  CONTENT_READ_CLIENT_OPTIONS,
  createContentReads,
  usePrivateContent as usePrivateContentWith,
  usePrivateSpaceIds as usePrivateSpaceIdsWith,
  usePrivateSpaces as usePrivateSpacesWith,
  useRpc,
  type PrivateContentValue,
  type PrivateSpaceIdsValue,
  type PrivateSpacesValue,
} from 'korvalent-frontend';
import { useMemo } from 'react';

import { logger } from '../lib/logger';
import { feedCalls, type FeedCalls } from '../lib/nodeCalls';

export const feedReads = createContentReads(CONTENT_READ_CLIENT_OPTIONS.feed);

/** Social spaces with a name, cached and re-read as the node learns names. */
export const useSpaces = feedReads.useSpaces;
export const useSpaceThreads = feedReads.useSpaceThreads;
export const useThread = feedReads.useThread;
export const useReplies = feedReads.useReplies;
export const useReactions = feedReads.useReactions;

const PRIVATE_LISTS = { client: 'feed' as const, logger };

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
