// The node methods only the chat calls, merged into the runtime's typed
// call, and the chat's reading of the space list.
import type { FollowedSpacesResult, ListSpacesResult, NodeCaller, NodeMethod, SpaceContentResult } from 'korvalent-frontend';

type UserParam = { user: string };
type Done = { success?: boolean };

declare module 'korvalent-frontend' {
  interface NodeMethods {
    list_space_content: NodeMethod<{ space_id: string; limit?: number; offset?: number; sort?: string }, SpaceContentResult>;
    get_user_posts: NodeMethod<{ user_id: string; limit?: number; offset?: number; include_replies?: boolean }, SpaceContentResult>;
    follow_space: NodeMethod<UserParam & { space_id: string }, Done>;
    unfollow_space: NodeMethod<UserParam & { space_id: string }, Done>;
    list_followed_spaces: NodeMethod<UserParam, FollowedSpacesResult>;
    list_hidden_spaces: NodeMethod<UserParam, { spaces: { space_id: string; space_id_hex?: string; hidden_at?: number }[] }>;
  }
}

/** The ids of the spaces the user hid, in both forms the node gives; none when the read fails. */
export async function listHiddenIds(rpc: NodeCaller, user: string): Promise<string[]> {
  try {
    const result = await rpc.call('list_hidden_spaces', { user });
    return (result?.spaces ?? []).flatMap((s) => [s.space_id, ...(s.space_id_hex ? [s.space_id_hex] : [])]);
  } catch {
    return [];
  }
}

/** Only social spaces become servers; `total` counts the kept ones. */
export async function listSocialSpaces(rpc: NodeCaller): Promise<ListSpacesResult> {
  const result = await rpc.call('list_spaces', { limit: 100, offset: 0 });
  const spaces = (result?.spaces ?? []).filter((space) => space.class === 'social');
  return { ...result, spaces, total: spaces.length };
}

/** The ids the user follows, as the node lists them. */
export async function listFollowedIds(rpc: NodeCaller, user: string): Promise<Set<string>> {
  const result = await rpc.call('list_followed_spaces', { user });
  return new Set((result?.spaces ?? []).map((s) => s.space_id));
}
