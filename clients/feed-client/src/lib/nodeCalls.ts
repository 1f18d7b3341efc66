// The feed's named node calls over the runtime's typed call, with the
// defaults its views rely on.
import type {
  ContentResult,
  CreateSpaceResult,
  ListSpacesResult,
  NodeCaller,
  NodeParams,
  ReactionsResult,
  ResolveSpaceNameResult,
  RpcGetRepliesResult,
  SpaceContentResult,
  UserReactionsResult,
} from 'korvalent-frontend';
import { fetchContent, readEveryReply } from 'korvalent-frontend';

/** A signed space creation, with the proof of work it was mined with. */
export type SpaceCreationParams = {
  name: string;
  creator_id: string;
  pow_nonce: number;
  pow_difficulty: number;
  pow_nonce_space: string;
  pow_hash: string;
  signature: string;
  timestamp: number;
};

/** The feed's client: the named calls, and the identity key the reaction lookup asks for. */
export interface FeedCaller extends NodeCaller {
  /** The identity's hex key, when the client has one (KorvalentRpc's). */
  getIdentityKey?(): string | null;
}

export const NO_REACTION_IDENTITY = 'No identity set for reactions';

export function feedCalls(rpc: FeedCaller) {
  return {
    /** The node's spaces without those that belong to an app; `total` counts the kept ones. */
    async listSpaces(limit = 100, offset = 0): Promise<ListSpacesResult> {
      const result = await rpc.call('list_spaces', { limit, offset });
      const spaces = (result?.spaces ?? []).filter((space) => !space.app);
      return { ...result, spaces, total: spaces.length };
    },
    resolveSpaceName: (spaceId: string): Promise<ResolveSpaceNameResult> => rpc.call('resolve_space_name', { space_id: spaceId }),
    listSpaceContent: (spaceId: string, limit = 50, offset = 0, sort: NodeParams<'list_space_content'>['sort'] = 'recent'): Promise<SpaceContentResult> =>
      rpc.call('list_space_content', { space_id: spaceId, limit, offset, sort }),
    listSpacePosts: (spaceId: string, limit = 50, offset = 0): Promise<SpaceContentResult> =>
      rpc.call('list_space_posts', { space_id: spaceId, limit, offset, sort: 'recent' }),
    getUserPosts: (userId: string, limit = 50, offset = 0): Promise<SpaceContentResult> =>
      rpc.call('get_user_posts', { user_id: userId, limit, offset }),
    getContent: (contentId: string): Promise<ContentResult> => fetchContent(rpc, contentId),
    requestContent: (contentId: string) => rpc.call('request_content', { content_id: contentId }),
    getReplies: (contentId: string): Promise<RpcGetRepliesResult> => readEveryReply(rpc, contentId),
    getReactions: (contentId: string): Promise<ReactionsResult> => rpc.call('get_reactions', { content_id: contentId }),
    async getUserReactions(contentId: string): Promise<UserReactionsResult> {
      const userId = rpc.getIdentityKey?.();
      if (!userId) throw new Error(NO_REACTION_IDENTITY);
      return rpc.call('get_user_reactions', { content_id: contentId, user_id: userId });
    },
    createSpace: (params: SpaceCreationParams): Promise<CreateSpaceResult> => rpc.call('create_space', params),
  };
}

export type FeedCalls = ReturnType<typeof feedCalls>;
