// The chat keeps its public servers in social spaces, as the forum does: a
// channel is a top-level post whose stored body is its name and an empty
// text (the chat writes `name + "\n\n"`), and its messages are replies. The
// forum shows a channel for what it is and hands it to the chat; a channel
// is no thread, and no thread count counts it. A post whose body the node
// does not hold yet carries no body at all, so it stays a thread on its way.
import { SpaceClass, spaceClassOf, spaceDescription, spaceIdKey, spaceIdToBech32, spaceIdToHex, type Space, type Thread } from 'korvalent-frontend';

export interface ChatChannel {
  id: string;
  name: string;
  spaceId: string;
}

/** The channels the forum knows of, by space (`spaceIdKey`). */
export type ChannelsBySpace = ReadonlyMap<string, readonly ChatChannel[]>;

type ChannelShape = Pick<Thread, 'spaceId' | 'title' | 'content' | 'mediaRefs'>;

/** Whether a space's post, as the forum reads it, is a chat channel. */
export function isChatChannel(post: ChannelShape): boolean {
  const hex = spaceIdToHex(post.spaceId);
  if (!hex || spaceClassOf(hex) !== SpaceClass.Social) return false;
  return Boolean(post.title.trim()) && post.content === `${post.title}\n\n` && !post.mediaRefs?.length;
}

/** The chat's route of a channel: its server by the "sp1" id and the channel's content id. */
export function chatChannelPath(spaceId: string, channelId: string): string {
  return `/channels/${encodeURIComponent(spaceIdToBech32(spaceId) ?? spaceId)}/${encodeURIComponent(channelId).replace(/%3A/gi, ':')}`;
}

const NONE: readonly ChatChannel[] = [];

/** The channels of `spaceId` among what the forum knows. */
export function channelsOf(channels: ChannelsBySpace, spaceId: string): readonly ChatChannel[] {
  return channels.get(spaceIdKey(spaceId)) ?? NONE;
}

/** The channel with this id, in whichever space it is. */
export function findChannel(channels: ChannelsBySpace, channelId: string): ChatChannel | null {
  for (const list of channels.values()) {
    const found = list.find((c) => c.id === channelId);
    if (found) return found;
  }
  return null;
}

/** A space as the forum counts it: its threads without its channels. */
export function withoutChannels(space: Space, channelCount: number): Space {
  if (channelCount === 0) return space;
  const posts = Math.max(0, space.postCount - channelCount);
  return { ...space, postCount: posts, activePostCount: posts, description: spaceDescription(posts) };
}

/** What a space's card adds for its channels: " · 3 chat channels". */
export function channelNote(count: number): string {
  if (count === 0) return '';
  return ` · ${count} chat ${count === 1 ? 'channel' : 'channels'}`;
}
