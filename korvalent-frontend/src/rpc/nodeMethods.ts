// The node's interface: one row for each method that the runtime or any
// client calls, with the parameters it takes and the record it answers
// with, so that `rpc.call('get_content', {...})` is checked by the compiler.
// The records are in types/node; the table depends on nothing else of the
// runtime, and the transport reads it (never the reverse). A method a client
// starts calling gets its row here, where every client sees it.
import type {
  ApproveSponsorshipClaimResult,
  CancelSponsorshipOfferResult,
  ClaimSponsorshipOfferResult,
  ContentResult,
  CreateSpaceResult,
  CreateSponsorshipOfferResult,
  DmConversationInfo,
  EngagementResult,
  FollowedSpacesResult,
  FollowedUsersResult,
  GetAchievementsResult,
  GetMediaResult,
  GetMyClaimStatusResult,
  HiddenSpacesResult,
  IdentityNameResult,
  ListMySponsorshipOffersResult,
  ListNotificationsResult,
  ListSpacesResult,
  ListSponsorshipOffersResult,
  MarkNotificationReadResult,
  NodeIdentityInfo,
  NodeInfo,
  NodeSyncStatus,
  PeerInfo,
  PendingDmRequest,
  PrivateSpacePostsResult,
  ProfileRpcResult,
  RawInvite,
  RawPrivateSpace,
  ReactionsResult,
  ResolveSpaceNameResult,
  RpcGetRepliesResult,
  RpcSpamStatusResult,
  SavedPostsResult,
  SearchResponse,
  SetIdentityNameResult,
  SignMessageResult,
  SpaceContentResult,
  SpaceLineageResult,
  SpaceMembersResult,
  SpaceTreeResult,
  SponsorshipInfo,
  SponsorshipOfferDetail,
  SubmitContentResult,
  SubmitReplyResult,
  UploadMediaResult,
  UserReactionsResult,
} from '../types/node';

/** The parameters of the node's `search`; a filter left out is not applied. */
export type SearchRequest = {
  query: string;
  types?: ('space' | 'thread' | 'reply' | 'user')[];
  space_id?: string;
  author?: string;
  /** Unix seconds. */
  after_timestamp?: number;
  /** Unix seconds. */
  before_timestamp?: number;
  has_media?: boolean;
  min_replies?: number;
  min_reactions?: number;
  /** The classes of the spaces whose content and names are searched; users are found whatever it says. */
  space_classes?: ('social' | 'app')[];
  sort_by?: 'relevance' | 'recent' | 'reactions' | 'replies';
  limit?: number;
  offset?: number;
};

/** One method: the parameters it takes and the result it gives. */
export interface NodeMethod<P, R> {
  params: P;
  result: R;
}

type None = Record<string, never>;
/** The parameters of a signed write, assembled field by field by its operation. */
type Signed = Record<string, unknown>;
type ContentId = { content_id: string };
type UserParam = { user: string };
/** The node lists a space's items in one order only. */
type SpaceListing = { space_id: string; limit?: number; offset?: number; sort?: 'recent' };
type Done = { success?: boolean };
type PrivateSpaceCreated = { space_id?: string; space_id_bech32?: string };
/** The node's own direct-message writes: the conversation's space in both forms. */
type NodeDm = Done & PrivateSpaceCreated;
type PrivateContent = NodeMethod<{ space_id: string | null; content: string }, { content?: unknown }>;
type Attestation = NodeMethod<Signed, { success?: boolean; stored?: boolean; threshold_reached?: boolean }>;

// A type, not an interface: no module can merge rows of its own into it.
export type NodeMethods = {
  // --- the node and its identity
  get_info: NodeMethod<None, NodeInfo>;
  get_sync_status: NodeMethod<None, NodeSyncStatus>;
  get_peers: NodeMethod<None, PeerInfo[]>;
  get_identity_info: NodeMethod<None, NodeIdentityInfo>;
  sign_message: NodeMethod<{ message: string }, SignMessageResult>;
  get_identity_name: NodeMethod<None, IdentityNameResult>;
  set_identity_name: NodeMethod<{ name: string | null }, SetIdentityNameResult>;
  // --- spaces and content
  list_spaces: NodeMethod<{ limit?: number; offset?: number; include_hidden?: boolean }, ListSpacesResult>;
  resolve_space_name: NodeMethod<{ space_id: string }, ResolveSpaceNameResult>;
  hide_space: NodeMethod<UserParam & { space_id: string }, Done>;
  unhide_space: NodeMethod<UserParam & { space_id: string }, Done>;
  list_hidden_spaces: NodeMethod<UserParam, HiddenSpacesResult>;
  create_space: NodeMethod<Signed & { name: string }, CreateSpaceResult>;
  list_space_posts: NodeMethod<SpaceListing, SpaceContentResult>;
  /** Posts and replies both, unless `content_type` picks one. */
  list_space_content: NodeMethod<SpaceListing & { content_type?: 'Post' | 'Reply' }, SpaceContentResult>;
  /** A private space's items with their bodies (100 by default); posts only unless `include_replies`. */
  list_posts_for_space: NodeMethod<{ space_id: string; limit?: number; offset?: number; include_replies?: boolean }, PrivateSpacePostsResult>;
  /** The user's posts, and their replies with `include_replies`. */
  get_user_posts: NodeMethod<{ user_id: string; limit?: number; offset?: number; include_replies?: boolean }, SpaceContentResult>;
  get_content: NodeMethod<ContentId, ContentResult>;
  request_content: NodeMethod<ContentId, { status?: string; message?: string }>;
  get_replies: NodeMethod<ContentId & { limit?: number; offset?: number; depth_limit?: number; order?: 'oldest' | 'newest' }, RpcGetRepliesResult>;
  get_reactions: NodeMethod<ContentId, ReactionsResult>;
  get_user_reactions: NodeMethod<ContentId & { user_id: string }, UserReactionsResult>;
  search: NodeMethod<SearchRequest, SearchResponse>;
  /** Both tell what others searched on this node: they need its credential, never a web page's. */
  search_suggest: NodeMethod<{ prefix: string; limit?: number }, string[]>;
  trending_searches: NodeMethod<{ limit?: number }, string[]>;
  submit_post: NodeMethod<Signed, Partial<SubmitContentResult>>;
  submit_reply: NodeMethod<Signed, Partial<SubmitReplyResult>>;
  submit_engagement: NodeMethod<Signed, Partial<EngagementResult>>;
  // --- what a user follows and saves
  follow_space: NodeMethod<UserParam & { space_id: string }, Done>;
  unfollow_space: NodeMethod<UserParam & { space_id: string }, Done>;
  list_followed_spaces: NodeMethod<UserParam, FollowedSpacesResult>;
  follow_user: NodeMethod<UserParam & { target: string }, Done>;
  unfollow_user: NodeMethod<UserParam & { target: string }, Done>;
  list_followed_users: NodeMethod<UserParam, FollowedUsersResult>;
  save_post: NodeMethod<UserParam & ContentId, Done>;
  unsave_post: NodeMethod<UserParam & ContentId, Done>;
  list_saved_posts: NodeMethod<UserParam, SavedPostsResult>;
  // --- communities formed out of spaces (a node without them answers "method not found")
  get_space_tree: NodeMethod<None, SpaceTreeResult>;
  get_space_lineage: NodeMethod<{ space_id: string }, SpaceLineageResult>;
  list_notifications: NodeMethod<{ limit?: number; unread_only?: boolean }, ListNotificationsResult>;
  mark_notification_read: NodeMethod<{ notification_id: string }, MarkNotificationReadResult>;
  // --- media, profiles, reports
  upload_media: NodeMethod<Signed, UploadMediaResult>;
  get_media: NodeMethod<{ media_hash: string }, GetMediaResult>;
  get_user_profile: NodeMethod<{ user_id: string }, ProfileRpcResult>;
  get_achievements: NodeMethod<{ user_id: string }, GetAchievementsResult>;
  get_spam_status: NodeMethod<ContentId, RpcSpamStatusResult>;
  submit_spam_attestation: Attestation;
  submit_counter_attestation: Attestation;
  // --- sponsorship and its market
  get_sponsorship_info: NodeMethod<{ identity_pubkey: string }, SponsorshipInfo>;
  get_my_claim_status: NodeMethod<{ claimant_pubkey: string }, GetMyClaimStatusResult>;
  list_sponsorship_offers: NodeMethod<{ offset: number; limit: number; offer_type?: string | null }, ListSponsorshipOffersResult>;
  get_sponsorship_offer: NodeMethod<{ offer_id: string; caller_pubkey: string | null }, SponsorshipOfferDetail>;
  create_sponsorship_offer: NodeMethod<Signed, CreateSponsorshipOfferResult>;
  claim_sponsorship_offer: NodeMethod<Signed, ClaimSponsorshipOfferResult>;
  approve_sponsorship_claim: NodeMethod<Signed, ApproveSponsorshipClaimResult>;
  reject_sponsorship_claim: NodeMethod<Signed, ApproveSponsorshipClaimResult>;
  cancel_sponsorship_offer: NodeMethod<Signed, CancelSponsorshipOfferResult>;
  list_my_sponsorship_offers: NodeMethod<Signed, ListMySponsorshipOffersResult>;
  // --- private spaces, invitations and direct messages
  get_my_private_spaces: NodeMethod<UserParam, { spaces?: RawPrivateSpace[] }>;
  get_my_invites: NodeMethod<UserParam, { invites?: RawInvite[] }>;
  get_space_members: NodeMethod<{ space_id: string }, Partial<SpaceMembersResult>>;
  create_private_space: NodeMethod<Signed, PrivateSpaceCreated>;
  create_private_space_managed: NodeMethod<{ name: string; description: string | null }, PrivateSpaceCreated>;
  create_space_invite_blob: NodeMethod<{ space_id: string; invitee: string }, { blob?: string; invite?: string; code?: string }>;
  redeem_space_invite: NodeMethod<{ blob: string }, PrivateSpaceCreated & { name?: string | null }>;
  invite_to_space: NodeMethod<Signed, { invite_hash?: string }>;
  accept_invite: NodeMethod<Signed, { space_id?: string }>;
  decline_invite: NodeMethod<Signed, Done>;
  leave_space: NodeMethod<Signed, Done>;
  kick_member: NodeMethod<Signed, Done & { key_version?: number }>;
  encrypt_private_content: PrivateContent;
  decrypt_private_content: PrivateContent;
  request_dm: NodeMethod<Signed, { request_hash?: string }>;
  request_dm_managed: NodeMethod<{ recipient: string }, NodeDm & { request_hash?: string; recipient?: string }>;
  get_pending_dm_requests: NodeMethod<{ user_id: string }, { requests: PendingDmRequest[] }>;
  accept_dm: NodeMethod<Signed, { space_id?: string }>;
  decline_dm: NodeMethod<Signed, Done>;
  accept_dm_managed: NodeMethod<{ requester: string }, NodeDm>;
  decline_dm_managed: NodeMethod<{ requester: string }, NodeDm>;
  list_dm_conversations: NodeMethod<UserParam, { conversations?: DmConversationInfo[] }>;
  encode_address: NodeMethod<{ pubkey: string }, { address?: string }>;
};

export type NodeMethodName = keyof NodeMethods & string;
export type NodeParams<M extends NodeMethodName> = NodeMethods[M]['params'];
export type NodeResult<M extends NodeMethodName> = NodeMethods[M]['result'];

// A method whose parameters may all be left out can be called with none.
export type NodeParamsArg<M extends NodeMethodName> = Record<never, never> extends NodeParams<M> ? [params?: NodeParams<M>] : [params: NodeParams<M>];

/** The typed call of the node: the shape of KorvalentRpc.call. */
export type NodeCall = <M extends NodeMethodName>(method: M, ...params: NodeParamsArg<M>) => Promise<NodeResult<M>>;

/** Anything that calls the node as KorvalentRpc does (the operations take this, tests hand in fakes). */
export interface NodeCaller {
  call: NodeCall;
}
