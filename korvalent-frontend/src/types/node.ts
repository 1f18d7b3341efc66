// The records that the node's JSON-RPC methods return, with the node's own
// snake_case keys. Content items and replies carry times in milliseconds;
// every other record carries seconds. Optional fields may be missing from
// older nodes or from methods that do not fill them.

export type NetworkName = 'mainnet' | 'testnet' | 'regtest';

/** get_info */
export interface NodeInfo {
  version: string;
  network: NetworkName | string;
  uptime_seconds: number;
  peer_count: number;
  block_height: number;
  node_id: string;
  rpc_port: number;
  p2p_port: number;
}

/** get_sync_status; a state outside the three known ones means offline. */
export interface NodeSyncStatus {
  state: 'synced' | 'syncing' | 'behind' | string;
  chain_percent: number;
  peer_count: number;
  storage_mb: number;
  storage_target_mb: number;
  /** Unix seconds; null before the first block. */
  last_block_time: number | null;
}

/** An element of the get_peers list. */
export interface PeerInfo {
  peer_id: string;
  address: string;
  direction: 'Inbound' | 'Outbound';
}

/** get_identity_info with {} */
export interface NodeIdentityInfo {
  has_identity: boolean;
  public_key: string | null;
  address: string | null;
}

/** sign_message: a 64-byte Ed25519 signature as 128 hex digits. */
export interface SignMessageResult {
  signature: string;
  public_key: string;
}

/** get_user_profile; the whole result is null for a user without a profile. */
export interface ProfileRpcResponse {
  display_name?: string;
  /** Read when display_name is empty. */
  name?: string;
  bio?: string;
  website?: string;
  avatar_url?: string;
  /** Read before avatar_url. */
  avatar_content_id?: string;
  /** Unix seconds. */
  updated_at: number;
}

/** The `class` text of a listing; the class byte codes are SpaceClass. */
export type SpaceClassName = 'social' | 'profile' | 'dm' | 'private' | 'app' | 'unknown';

/** A community formed out of a space, as the forum reads it. */
export interface SpaceChildSummary {
  space_id: string;
  name?: string | null;
  [field: string]: unknown;
}

/** An element of list_spaces. */
export interface SpaceSummary {
  /** "sp1..." */
  space_id: string;
  post_count: number;
  /** Unix seconds. */
  last_activity: number | null;
  /** For an app space, the name without its "@<app>:" prefix. */
  name: string | null;
  /** App tag of an app space; general clients hide spaces that have one. */
  app?: string | null;
  name_unresolved?: boolean;
  /** Absent counts as not "social". */
  class?: SpaceClassName | string;
  children?: SpaceChildSummary[];
}

export interface ListSpacesResult {
  spaces: SpaceSummary[];
  total: number;
}

export interface ResolveSpaceNameResult {
  space_id: string;
  name: string | null;
  status: 'local' | 'queried';
  peers_asked?: number;
  message?: string;
}

export type DecayStateName = 'protected' | 'active' | 'stale' | 'decayed';

/** An attached image; media_hash is 64 hex digits without a prefix. */
export interface MediaRef {
  media_hash: string;
  media_type: string;
  size_bytes: number;
}

/** The decay fields that content items and replies share. */
export interface ContentDecayFields {
  /** "active" when absent. */
  decay_state?: DecayStateName | string;
  seconds_until_decay?: number | null;
  seconds_until_decay_starts?: number | null;
  seconds_until_pruned?: number | null;
  /** 0 to 1; 1.0 when absent. */
  survival_probability?: number;
  /** false when absent. */
  is_protected?: boolean;
  /** Seconds; 0 when absent. */
  time_since_engagement?: number;
}

/** get_content, and the items of the content lists. */
export interface ContentResult extends ContentDecayFields {
  /** "sha256:" + 64 hex digits. */
  content_id: string;
  content_type: 'Post' | 'Reply' | 'Engage' | string;
  author_id: string;
  /** get_content gives the hex form, the lists the "sp1" form. */
  space_id: string;
  /** get_content only. */
  space_id_bech32?: string;
  parent_id: string | null;
  /** Unix milliseconds. */
  created_at: number;
  /** Unix milliseconds. */
  last_engagement: number;
  title: string | null;
  /** Null while the node has not fetched it yet (show as loading, not as empty). A post's body is its title, two line breaks and the text. */
  body: string | null;
  body_preview?: string | null;
  engagement_count: number;
  /** 0 when absent. */
  reply_count?: number;
  has_pool?: boolean;
  pool_progress?: number;
  pool_status?: string;
  media_refs?: MediaRef[];
  pending?: boolean;
  display_name?: string | null;
}

/** list_space_content, list_space_posts, get_user_posts */
export interface SpaceContentResult {
  items: ContentResult[];
  total: number;
}

export interface RpcReplyInfo extends ContentDecayFields {
  content_id: string;
  author_id: string;
  /** Empty while not fetched yet. */
  body: string;
  /** The thread for a direct reply, else the parent reply. */
  parent_id: string;
  /** Unix milliseconds. */
  created_at: number;
  /** Unix milliseconds. */
  last_engagement: number;
  /** 0 for a direct reply to the thread. */
  depth: number;
  /** All children, fetched or not. */
  child_count: number;
  display_name?: string | null;
  media_refs?: MediaRef[];
}

/** get_replies */
export interface RpcGetRepliesResult {
  parent_id: string;
  replies: RpcReplyInfo[];
  total_count: number;
}

/** submit_post */
export interface SubmitContentResult {
  content_id: string;
  broadcast: boolean;
  recipients: number;
}

/** submit_reply */
export interface SubmitReplyResult {
  content_id: string;
  message: string;
}

/** submit_engagement */
export interface EngagementResult {
  engaged: boolean;
  reaction_stored: boolean;
  content_id: string;
  /** Reaction code 1 to 8. */
  emoji?: number;
}

/** create_space */
export interface CreateSpaceResult {
  space_id: string;
  name: string;
  success: boolean;
}

export interface ReactionCount {
  emoji: string;
  /** 1 to 8. */
  reaction_type: number;
  count: number;
}

/** get_reactions */
export interface ReactionsResult {
  content_id: string;
  reactions: ReactionCount[];
  total: number;
}

/** get_user_reactions */
export interface UserReactionsResult {
  content_id: string;
  user_id: string;
  reaction_types: number[];
}

export type SpaceRole = 'admin' | 'moderator' | 'member';

/** An element of get_my_private_spaces {user} -> {spaces}. */
export interface RawPrivateSpace {
  /** 32 hex digits. */
  space_id: string;
  space_id_bech32: string;
  /** Hex, for spaces created with browser-held keys. */
  encrypted_name?: string;
  /** In node mode, the name the node decrypted. */
  name?: string;
  role: SpaceRole | string;
  joined_at: number;
  member_count: number;
  key_version: number;
}

/** An element of get_my_invites {user} -> {invites}. */
export interface RawInvite {
  invite_hash: string;
  space_id: string;
  inviter: string;
  /** Hex key box. */
  encrypted_space_key: string;
  created_at: number;
  expires_at?: number | null;
  message?: string | null;
}

/** An element of get_space_members {space_id} -> {space_id, members, count}. */
export interface RawMember {
  member: string;
  role: SpaceRole | string;
  joined_at: number;
  invited_by: string;
}

export interface SpaceMembersResult {
  space_id: string;
  members: RawMember[];
  count: number;
}

/** An element of list_dm_conversations {user} -> {conversations}. */
export interface DmConversationInfo {
  other: string;
  direction: 'sent' | 'received';
  status: 'pending' | 'accepted' | 'declined';
  /** Null while not accepted. */
  space_id: string | null;
  created_at: number;
}

/** An element of get_pending_dm_requests {user_id} -> {requests}. */
export interface PendingDmRequest {
  request_hash: string;
  requester: string;
  /** Hex. */
  key_share: string;
  created_at: number;
}

export interface FollowedSpace {
  space_id: string;
  space_id_hex: string;
  /** Unix seconds. */
  followed_at: number;
}

/** list_followed_spaces {user} */
export interface FollowedSpacesResult {
  spaces: FollowedSpace[];
}

/** A search hit's text prepared by the node for display. */
export interface SearchHighlights {
  title?: string;
  content?: string;
  name?: string;
}

export interface ThreadInfo {
  contentId: string;
  spaceId: string;
  spaceName?: string;
  title: string;
  body: string;
  authorId: string;
  authorName?: string;
  /** Unix seconds. */
  createdAt: number;
  lastEngagement: number;
  replyCount: number;
  reactionCount: number;
  hasMedia: boolean;
  /** Present when posted through a sponsorship. */
  sponsorshipId?: string;
}

export interface ReplyInfo {
  contentId: string;
  threadId: string;
  threadTitle?: string;
  spaceId: string;
  body: string;
  authorId: string;
  authorName?: string;
  createdAt: number;
  reactionCount: number;
  sponsorshipId?: string;
}

export interface SpaceInfo {
  spaceId: string;
  name: string;
  description?: string;
  threadCount: number;
  memberCount: number;
  isActive: boolean;
}

export interface UserInfo {
  identityId: string;
  displayName?: string;
  bio?: string;
  postCount: number;
  replyCount: number;
  reactionsReceived: number;
  isVerified: boolean;
}

interface SearchResultBase {
  id: string;
  score: number;
  highlights: SearchHighlights;
}

export type SearchResult =
  | (SearchResultBase & { type: 'thread'; data: ThreadInfo })
  | (SearchResultBase & { type: 'reply'; data: ReplyInfo })
  | (SearchResultBase & { type: 'space'; data: SpaceInfo })
  | (SearchResultBase & { type: 'user'; data: UserInfo });

/** search */
export interface SearchResponse {
  results: SearchResult[];
  total: number;
  took_ms: number;
}

/** The host's get_node_status (a native window only). */
export interface NodeStatus {
  running: boolean;
  rpc_port: number;
  peer_count: number;
  network: NetworkName | string;
}

// --- sponsorship and its market

/** get_sponsorship_info; times are Unix seconds, keys lowercase hex. */
export interface SponsorshipInfo {
  is_sponsored: boolean;
  is_genesis?: boolean;
  sponsor_pubkey?: string | null;
  depth?: number;
  probationary?: boolean;
  under_penalty?: boolean;
  created_at?: number | null;
}

/** get_my_claim_status */
export interface GetMyClaimStatusResult {
  has_pending_claim: boolean;
  offer_id?: string | null;
  claimed_at?: number | null;
  offer_expires_at?: number | null;
  sponsor_pubkey?: string | null;
}

export interface SponsorshipOfferRequirements {
  min_pow_difficulty: number;
  application_required: boolean;
}

export interface SponsorshipOfferSummary {
  offer_id: string;
  sponsor_pubkey: string;
  offer_type: string;
  slots_total: number;
  slots_remaining: number;
  /** Unix seconds. */
  expires_at: number;
  requirements: SponsorshipOfferRequirements;
  auto_approve?: boolean;
  created_at?: number;
}

/** list_sponsorship_offers */
export interface ListSponsorshipOffersResult {
  offers: SponsorshipOfferSummary[];
  total: number;
  has_more: boolean;
}

export interface PendingClaimDetail {
  claimant_pubkey: string;
  claimed_at: number;
  application_text: string | null;
}

/** get_sponsorship_offer */
export interface SponsorshipOfferDetail extends SponsorshipOfferSummary {
  pending_claims?: PendingClaimDetail[];
}

export interface MySponsorshipOfferSummary {
  offer_id: string;
  offer_type: string;
  slots_total: number;
  slots_claimed: number;
  slots_pending: number;
  expires_at: number;
  is_expired: boolean;
  auto_approve?: boolean;
}

/** list_my_sponsorship_offers */
export interface ListMySponsorshipOffersResult {
  offers: MySponsorshipOfferSummary[];
}

/** create_sponsorship_offer */
export interface CreateSponsorshipOfferResult {
  offer_id: string;
}

/** claim_sponsorship_offer */
export interface ClaimSponsorshipOfferResult {
  status: string;
  offer_id?: string;
}

/** approve_sponsorship_claim */
export interface ApproveSponsorshipClaimResult {
  success: boolean;
  status?: string;
}

/** reject_sponsorship_claim */
export type RejectSponsorshipClaimResult = ApproveSponsorshipClaimResult;

/** cancel_sponsorship_offer */
export interface CancelSponsorshipOfferResult {
  success: boolean;
}

// --- media, profiles, reports

/** upload_media */
export interface UploadMediaResult {
  media_hash: string;
  size_bytes: number;
  success: boolean;
}

/** get_media */
export interface GetMediaResult {
  media_hash: string;
  media_type: string;
  data: string;
  size_bytes: number;
}

export interface Achievement {
  id: number;
  key: string;
  badge: string;
  name: string;
  description: string;
  /** Unix seconds. */
  unlocked_at: number;
}

/** get_achievements */
export interface GetAchievementsResult {
  user_id: string;
  achievements?: Achievement[] | null;
}

/** get_user_profile as the node answers it, with the reputation object the feed reads. */
export type ProfileRpcResult = (ProfileRpcResponse & { reputation?: unknown; banner_color?: unknown }) | null;

/** get_spam_status */
export interface RpcSpamStatusResult {
  content_id?: string;
  is_flagged: boolean;
  attestation_count: number;
  counter_count: number;
  reasons: string[] | null;
  spam_threshold: number;
  counter_threshold: number;
}

/** get_identity_name */
export interface IdentityNameResult {
  identity_name: string | null;
}

/** set_identity_name */
export interface SetIdentityNameResult {
  success: boolean;
  identity_name: string | null;
}

// --- the lists a user keeps on the node: follows, saved posts, hidden spaces

/** list_followed_users {user} */
export interface FollowedUsersResult {
  users: { user: string; address: string; followed_at?: number }[];
}

/** list_saved_posts {user} */
export interface SavedPostsResult {
  posts: { content_id: string; saved_at?: number }[];
}

/** list_hidden_spaces {user} */
export interface HiddenSpacesResult {
  spaces: { space_id: string; space_id_hex?: string; hidden_at?: number }[];
}

/** An element of list_posts_for_space: a private space's item, its body null while not stored here. */
export interface PrivateSpaceItem {
  content_id: string;
  author: string;
  author_id?: string;
  body?: string | null;
  /** Unix seconds. */
  created_at: number;
  parent_id?: string | null;
}

/** list_posts_for_space */
export interface PrivateSpacePostsResult {
  items?: PrivateSpaceItem[];
  total?: number;
}

// --- communities formed out of spaces, and their notices

/** A community as get_space_lineage gives it. */
export interface SpaceChildInfo {
  community_id: string;
  space_id: string;
  parent_space_id?: string;
  name: string;
  auto_name?: string;
  full_name: string;
  renamed?: boolean;
  formed_at: number;
  formation_height: number;
  founding_member_count: number;
  branch_path?: string;
  moved_threads?: string[];
  thread_count?: number;
}

export interface SpaceTreeNode {
  space_id: string;
  name: string;
  community_id: string | null;
  formed_at: number | null;
  founding_member_count: number | null;
  children?: SpaceTreeNode[];
}

/** get_space_tree */
export interface SpaceTreeResult {
  roots?: SpaceTreeNode[];
}

/** get_space_lineage */
export interface SpaceLineageResult {
  space_id: string;
  name: string;
  parent: { space_id: string; name: string } | null;
  community: SpaceChildInfo | null;
  children?: SpaceChildInfo[];
}

export interface NotificationInfo {
  id?: string;
  notification_type?: string;
  message?: string;
  created_at_ms?: number;
  read?: boolean;
  context?: Record<string, unknown>;
}

/** list_notifications */
export interface ListNotificationsResult {
  notifications?: NotificationInfo[];
  unread_count?: number;
}

/** mark_notification_read */
export interface MarkNotificationReadResult {
  success?: boolean;
  notification_id?: string;
  read?: boolean;
}
