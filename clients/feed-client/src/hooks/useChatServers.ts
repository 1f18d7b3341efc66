// The spaces the chat uses as servers: every post they hold is a channel (a
// title and no body). The feed does not offer them as places to post.
import type { Space } from 'korvalent-frontend';
import { useEffect, useState } from 'react';

import { toFeedItem } from '../lib/feed';
import { foreignItem } from '../lib/foreignItems';
import { useFeedCalls } from './nodeReads';

/** Posts read of each space to tell a server; a channel list is short. */
const SAMPLE = 10;

export function useChatServerIds(spaces: readonly Space[]): ReadonlySet<string> {
  const calls = useFeedCalls();
  const [servers, setServers] = useState<ReadonlySet<string>>(new Set());
  const key = spaces
    .filter((s) => s.postCount > 0)
    .map((s) => s.id)
    .join(',');
  useEffect(() => {
    if (!calls || !key) return;
    let live = true;
    void Promise.all(
      key.split(',').map(async (id) => {
        try {
          const posts = (await calls.listSpacePosts(id, SAMPLE)).items.map((c) => toFeedItem(c, 'space', id));
          return posts.length > 0 && posts.every((p) => foreignItem(p)?.app === 'chat') ? id : null;
        } catch {
          return null;
        }
      }),
    ).then((found) => {
      if (live) setServers(new Set(found.filter((id): id is string => id !== null)));
    });
    return () => {
      live = false;
    };
  }, [calls, key]);
  return servers;
}
