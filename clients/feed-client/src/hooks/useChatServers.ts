// The spaces the chat uses as servers: every post they hold is a channel (a
// title and no body). The feed does not offer them as places to post.
import { nodeKeys, useNodeQuery, type NodeQueryOptions, type Space } from 'korvalent-frontend';
import { useMemo } from 'react';

import { toFeedItem } from '../lib/feed';
import { foreignItem } from '../lib/foreignItems';
import type { FeedCalls } from '../lib/nodeCalls';
import { useFeedCalls } from './nodeReads';

/** Posts read of each space to tell a server; a channel list is short. */
const SAMPLE = 10;

/**
 * Which of some spaces are chat servers: read by each view that mounts and
 * left when none shows them; a space that cannot be read is none. The last
 * answer shows until the next is in. No calls: nothing read.
 */
export const chatServerIdsQuery = (calls: FeedCalls | null, spaceIds: readonly string[]): NodeQueryOptions<ReadonlySet<string>> => ({
  queryKey: [...nodeKeys.all, 'feed', 'chat_servers', spaceIds],
  queryFn: async () => {
    const found = await Promise.all(
      spaceIds.map(async (id) => {
        try {
          const posts = (await calls!.listSpacePosts(id, SAMPLE)).items.map((c) => toFeedItem(c, 'space', id));
          return posts.length > 0 && posts.every((p) => foreignItem(p)?.app === 'chat') ? id : null;
        } catch {
          return null;
        }
      }),
    );
    return new Set(found.filter((id): id is string => id !== null));
  },
  enabled: calls !== null && spaceIds.length > 0,
  staleTime: Infinity,
  gcTime: 0,
  placeholderData: (previous) => previous,
});

const NO_SERVERS: ReadonlySet<string> = new Set();

export function useChatServerIds(spaces: readonly Space[]): ReadonlySet<string> {
  const calls = useFeedCalls();
  const key = spaces
    .filter((s) => s.postCount > 0)
    .map((s) => s.id)
    .join(',');
  const ids = useMemo(() => (key ? key.split(',') : []), [key]);
  return useNodeQuery(chatServerIdsQuery(calls, ids)).data ?? NO_SERVERS;
}
