// The reads behind the node query factories, also for the callers that read
// outside a query.
import { queryOptions, skipToken } from '@tanstack/react-query';

import type { ContentResult, SponsorshipInfo } from '../types/node';
import type { ReactionCounts } from '../content/records';
import type { NodeCaller } from '../rpc/nodeMethods';
import { DISPLAY_NAME_CACHE_TTL_MS, displayNameKey, getUserProfile, type ProfileRpc } from '../profile/profile';
import type { PendingClaimInfo } from '../sponsorship/sponsorship';
import { nodeKeys } from './nodeKeys';

/** A full sponsorship check: the node's record, and the claim pending while the identity is unsponsored. */
export interface SponsorshipCheck {
  info: SponsorshipInfo;
  pendingClaim: PendingClaimInfo | null;
}

/** One content record as the node holds it: the read behind every content query. */
export function readContent(rpc: NodeCaller, contentId: string): Promise<ContentResult> {
  return rpc.call('get_content', { content_id: contentId });
}

/** The reaction counts of a content record, and the reactions `identity` gave it where one is named. */
export async function readReactions(rpc: NodeCaller, contentId: string, identity: string | null): Promise<ReactionCounts> {
  // The counts and the identity's own reactions are read side by side; the
  // latter never fail the bar.
  const [result, userReactions] = await Promise.all([
    rpc.call('get_reactions', { content_id: contentId }),
    identity
      ? rpc
          .call('get_user_reactions', { content_id: contentId, user_id: identity })
          .then((answer) => answer?.reaction_types ?? [])
          .catch(() => [])
      : undefined,
  ]);
  const counts: ReactionCounts = {
    reactions: (result?.reactions ?? []).map((r) => ({ emoji: r.emoji, reactionType: r.reaction_type, count: r.count })),
    total: result?.total ?? 0,
  };
  if (userReactions) counts.userReactions = userReactions;
  return counts;
}

/** The name in the profile of an id's hex key (null: none, no key, or the read failed). */
export function readDisplayName(rpc: ProfileRpc, id: string): Promise<string | null> {
  const key = displayNameKey(id);
  if (!key) return Promise.resolve(null);
  return getUserProfile(rpc, key).then(
    (result) => (result && typeof result.display_name === 'string' && result.display_name ? result.display_name : null),
    () => null,
  );
}

/** A member's display name; a miss is kept as long as a name. */
export function displayNameQuery(rpc: ProfileRpc | null, id: string) {
  return queryOptions<string | null>({
    queryKey: nodeKeys.displayName(id),
    queryFn: rpc ? () => readDisplayName(rpc, id) : skipToken,
    staleTime: DISPLAY_NAME_CACHE_TTL_MS,
  });
}

/** Whether a cached name (or miss) is still fresh. */
export const freshDisplayName = (state: { data: unknown; dataUpdatedAt: number } | undefined): boolean =>
  state !== undefined && state.data !== undefined && Date.now() - state.dataUpdatedAt < DISPLAY_NAME_CACHE_TTL_MS;

/** The market's public offers are read this many at a time. */
export const SPONSORSHIP_OFFERS_PAGE = 20;
