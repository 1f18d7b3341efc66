// The forum's reads of spaces, threads, replies and reactions: the runtime's
// reading hooks with the forum's options. The space list also tells which
// of its posts are the chat's channels (lib/channels), so that every count
// the forum shows counts threads alone.
import {
  contentToThread,
  createContentReads,
  nodeKeys,
  spaceIdKey,
  useNodeQuery,
  useNodeQueryClient,
  useRpc,
  type KorvalentRpc,
  type NodeQueryOptions,
  type Space,
  type SpacesState,
} from 'korvalent-frontend';
import { useMemo } from 'react';

import { isChatChannel, withoutChannels, type ChannelsBySpace, type ChatChannel } from '../lib/channels';
import { forumProfile } from '../profile';

const reads = createContentReads(forumProfile.contentReads!);

export const { useSpaceThreads, useThread, useThreadsByIds, useReplies, useReactions } = reads;

/**
 * Posts read of each space to find its channels: a chat server holds a
 * handful. In a larger space a channel further down is still shown as a
 * channel on its page, only not taken out of the list's counts.
 */
export const CHANNEL_CENSUS_LIMIT = 100;

/** One space's channels: they change only with its post count, so each count is read once. */
const spaceChannelsQuery = (rpc: KorvalentRpc, space: Space) => ({
  queryKey: [...nodeKeys.all, 'forum', 'space_channels', spaceIdKey(space.id), space.postCount],
  queryFn: async (): Promise<readonly ChatChannel[]> => {
    const page = await rpc.call('list_space_posts', {
      space_id: space.id,
      limit: Math.min(space.postCount, CHANNEL_CENSUS_LIMIT),
      offset: 0,
      sort: 'recent',
    });
    return (page.items ?? [])
      .map((item) => contentToThread(item, undefined, forumProfile.contentReads!.forms))
      .filter(isChatChannel)
      .map((thread) => ({ id: thread.id, name: thread.title, spaceId: space.id }));
  },
  staleTime: Infinity,
  gcTime: 10 * 60_000,
});

type QueryClient = ReturnType<typeof useNodeQueryClient>;

const chatChannelsQuery = (
  client: QueryClient,
  rpc: KorvalentRpc | null,
  spaces: readonly Space[],
  signature: string,
): NodeQueryOptions<ChannelsBySpace> => ({
  queryKey: [...nodeKeys.all, 'forum', 'chat_channels', signature],
  queryFn: async () => {
    const found = await Promise.all(
      spaces.map(async (space) => {
        try {
          return [spaceIdKey(space.id), await client.fetchQuery(spaceChannelsQuery(rpc!, space))] as const;
        } catch {
          // A space that cannot be read counts as holding none; the next list reads it again.
          return [spaceIdKey(space.id), [] as readonly ChatChannel[]] as const;
        }
      }),
    );
    return new Map(found.filter(([, list]) => list.length > 0));
  },
  enabled: rpc !== null && spaces.length > 0,
  staleTime: Infinity,
  gcTime: 60_000,
  placeholderData: (previous) => previous,
});

const NO_CHANNELS: ChannelsBySpace = new Map();

export interface ForumSpacesState extends SpacesState {
  /** The chat's channels found in the listed spaces. */
  channels: ChannelsBySpace;
}

/** The space list with each space's count of threads (its channels left out). */
export function useSpaces(): ForumSpacesState {
  const state = reads.useSpaces();
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const withPosts = useMemo(() => state.spaces.filter((s) => s.postCount > 0), [state.spaces]);
  const signature = withPosts.map((s) => `${s.id}:${s.postCount}`).join(',');
  const client = useNodeQueryClient();
  const channels = useNodeQuery(chatChannelsQuery(client, ready ? rpc : null, withPosts, signature)).data ?? NO_CHANNELS;
  const spaces = useMemo(
    () => (channels.size === 0 ? state.spaces : state.spaces.map((s) => withoutChannels(s, channels.get(spaceIdKey(s.id))?.length ?? 0))),
    [state.spaces, channels],
  );
  return useMemo(() => ({ ...state, spaces, channels }), [state, spaces, channels]);
}
