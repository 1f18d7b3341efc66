// The stand-in node a feed test file runs against, as the node identity in
// its shell: the runtime's embedded stand-in, with the fixture's spaces by
// name and the feed's node-mode wrapper.
import { shellStandIn, type ShellStandIn, type ShellStandInOptions } from 'korvalent-frontend/testing';

import { nodeModeWrapper } from './nodeMode';

export interface FeedStandIn extends ShellStandIn {
  /** The node identity's key. */
  me: string;
  /** The fixture's spaces' ids by name. */
  space: Record<string, string>;
  /** The feed in node mode over `rpc`, as the node identity. */
  wrapper(): ReturnType<typeof nodeModeWrapper>;
}

export function feedStandIn(
  fixture: ShellStandInOptions['fixture'],
  options: Omit<ShellStandInOptions, 'fixture' | 'ready'> & { ready?: (node: FeedStandIn) => Promise<void> } = {},
): FeedStandIn {
  const feed = { wrapper: () => nodeModeWrapper(() => feed.rpc, feed.me, feed.address) } as FeedStandIn;
  shellStandIn({
    ...options,
    fixture,
    ready: async (running) => {
      const spaces = await running.rpc.call('list_spaces', { limit: 100 });
      Object.assign(feed, running, { me: running.publicKey, space: Object.fromEntries(spaces.spaces.map((s) => [s.name ?? '', s.space_id])) });
      await options.ready?.(feed);
    },
  });
  return feed;
}
