// The chat's readings of the node's space lists: the hidden, the social
// and the followed spaces.
import type { ListSpacesResult, NodeCaller } from 'korvalent-frontend';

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
