// The clients' view records of spaces, threads, replies and reactions, and
// their conversion from the node's records. The node gives content times in
// milliseconds; the views hold whole seconds.
import type { ContentResult, RpcReplyInfo, SpaceSummary } from '../types/node';
import { errorMessage } from '../rpc/rpcErrors';

/** A community as `list_spaces` lists it among a space's children. */
export interface CommunitySummary {
  communityId: string;
  spaceId: string;
  /** The space whose threads it filters. */
  parentSpaceId?: string;
  name: string;
  fullName: string;
  formedAt: number;
  formationHeight: number;
  foundingMemberCount: number;
}

/** The fields of a listed community that the space list reads. */
interface ListedCommunity {
  community_id?: string;
  space_id?: string;
  name?: string;
  full_name?: string;
  formed_at?: number;
  formation_height?: number;
  founding_member_count?: number;
}

export interface Space {
  id: string;
  name: string;
  /** The post count followed by " post" or " posts". */
  description: string;
  postCount: number;
  activePostCount: number;
  /** Unix seconds, 0 when the node gives none (the feed reads it). */
  lastActivity?: number;
  /** The forum's communities formed out of the space. */
  communities?: CommunitySummary[];
}

export interface ThreadMediaRef {
  mediaHash: string;
  /** A MIME type, or "encrypted:" + MIME type. */
  mediaType: string;
  sizeBytes: number;
}

export interface Thread {
  id: string;
  spaceId: string;
  author: string;
  displayName?: string;
  title: string;
  content: string;
  createdAt: number;
  lastEngagement: number;
  replyCount: number;
  mediaRefs?: ThreadMediaRef[];
  /** The feed's: the node's decay state ('active' when absent). */
  decayState?: string;
  /** The feed's: true while the content waits in the node's pool. */
  pending?: boolean;
}

export interface Reply {
  id: string;
  threadId: string;
  parentId: string | null;
  author: string;
  displayName?: string;
  content: string;
  createdAt: number;
  lastEngagement: number;
  childCount?: number;
  children: Reply[];
  bodyLoading: boolean;
}

export interface ReactionTally {
  emoji: string;
  reactionType: number;
  count: number;
}

export interface ReactionCounts {
  reactions: ReactionTally[];
  total: number;
  /** The feed's: the reaction codes the browser identity gave. */
  userReactions?: number[];
}

export const CONTENT_UNAVAILABLE_BODY = '[Content unavailable - not found on network]';
export const CONTENT_UNAVAILABLE_TITLE = '(Content unavailable)';
export const CONTENT_LOADING_TITLE = '(Loading from network...)';
export const UNTITLED = 'Untitled';

const TITLE_FROM_BODY_MAX = 80;

function seconds(ms: number | null | undefined): number | null {
  return typeof ms === 'number' && ms > 0 ? Math.floor(ms / 1000) : null;
}

export function spaceDescription(postCount: number): string {
  return `${postCount} ${postCount === 1 ? 'post' : 'posts'}`;
}

/** How a client reads the node's content records into its views. */
export interface RecordForms {
  /** The thread's space id: as the record gives it, or its "sp1" form when the node supplies one. */
  spaceId: 'as-given' | 'bech32';
  /** Carry the decay state and the pool flag (the feed). */
  contentState: boolean;
  /** Carry the listed communities (the forum). */
  communities: boolean;
  /** Carry the last activity time (the feed). */
  lastActivity: boolean;
}

/** The records as the node gives them, with the listed communities. */
export const DEFAULT_RECORD_FORMS: Readonly<RecordForms> = {
  spaceId: 'as-given',
  contentState: false,
  communities: true,
  lastActivity: false,
};

/** A named social space of `list_spaces` as a client shows it. */
export function spaceFromSummary(summary: SpaceSummary, forms: Readonly<RecordForms> = DEFAULT_RECORD_FORMS): Space {
  const postCount = summary.post_count ?? 0;
  const space: Space = {
    id: summary.space_id,
    name: summary.name ?? '',
    description: spaceDescription(postCount),
    postCount,
    activePostCount: postCount,
  };
  if (forms.lastActivity) space.lastActivity = summary.last_activity ?? 0;
  if (forms.communities && summary.children) {
    // The list's children are loosely typed; a missing figure reads as 0.
    space.communities = (summary.children as ListedCommunity[]).map((child) => ({
      communityId: child.community_id ?? '',
      spaceId: child.space_id ?? '',
      parentSpaceId: summary.space_id,
      name: child.name ?? '',
      fullName: child.full_name ?? child.name ?? '',
      formedAt: child.formed_at ?? 0,
      formationHeight: child.formation_height ?? 0,
      foundingMemberCount: child.founding_member_count ?? 0,
    }));
  }
  return space;
}

/** `unavailable`: the ids whose bodies did not arrive before their deadline. */
export function contentToThread(
  item: ContentResult,
  unavailable: ReadonlySet<string> = new Set(),
  forms: Readonly<RecordForms> = DEFAULT_RECORD_FORMS,
): Thread {
  const createdAt = seconds(item.created_at) ?? Math.floor(Date.now() / 1000);
  const lastEngagement = seconds(item.last_engagement) ?? createdAt;
  const missing = item.body === null || item.body === undefined;
  const gone = missing && unavailable.has(item.content_id);
  const content = gone ? CONTENT_UNAVAILABLE_BODY : (item.body ?? '');
  let title: string;
  if (item.title !== null && item.title !== undefined) title = item.title;
  else if (gone) title = CONTENT_UNAVAILABLE_TITLE;
  else if (missing) title = CONTENT_LOADING_TITLE;
  else title = (content.split('\n')[0] ?? '').trim().slice(0, TITLE_FROM_BODY_MAX) || UNTITLED;

  const thread: Thread = {
    id: item.content_id,
    spaceId: forms.spaceId === 'bech32' ? (item.space_id_bech32 ?? item.space_id) : item.space_id,
    author: item.author_id,
    title,
    content,
    createdAt,
    lastEngagement,
    replyCount: item.reply_count ?? 0,
  };
  if (item.display_name) thread.displayName = item.display_name;
  if (item.media_refs) {
    thread.mediaRefs = item.media_refs.map((ref) => ({
      mediaHash: ref.media_hash,
      mediaType: ref.media_type,
      sizeBytes: ref.size_bytes,
    }));
  }
  if (forms.contentState) {
    thread.decayState = item.decay_state ?? 'active';
    thread.pending = item.pending === true;
  }
  return thread;
}

/**
 * The reply tree of one thread from the node's flat list. A reply whose
 * parent the node did not return sits at the top level; siblings are
 * oldest first, equal times in the node's order.
 */
export function buildReplyTree(
  threadId: string,
  entries: readonly RpcReplyInfo[],
  unavailable: ReadonlySet<string> = new Set(),
): Reply[] {
  const byId = new Map<string, Reply>();
  const order: Reply[] = [];
  for (const entry of entries) {
    const empty = !entry.body;
    const gone = empty && unavailable.has(entry.content_id);
    const createdAt = seconds(entry.created_at) ?? 0;
    const reply: Reply = {
      id: entry.content_id,
      threadId,
      parentId: entry.parent_id === threadId ? null : entry.parent_id,
      author: entry.author_id,
      content: gone ? CONTENT_UNAVAILABLE_BODY : (entry.body ?? ''),
      createdAt,
      lastEngagement: seconds(entry.last_engagement) ?? createdAt,
      children: [],
      bodyLoading: empty && !gone,
    };
    if (typeof entry.child_count === 'number') reply.childCount = entry.child_count;
    if (entry.display_name) reply.displayName = entry.display_name;
    byId.set(reply.id, reply);
    order.push(reply);
  }
  const top: Reply[] = [];
  for (const reply of order) {
    const parent = reply.parentId !== null ? byId.get(reply.parentId) : undefined;
    if (parent && parent !== reply) parent.children.push(reply);
    else top.push(reply);
  }
  // Array.prototype.sort is stable, so equal times keep the node's order.
  const sortLevel = (level: Reply[]): void => {
    level.sort((a, b) => a.createdAt - b.createdAt);
    for (const reply of level) sortLevel(reply.children);
  };
  sortLevel(top);
  return top;
}

/**
 * The replies whose bodies the node has not fetched yet, shallowest first
 * (equal depths in the node's order): the ones nearest the thread are on
 * screen first. A reply's depth counts the parents found in the same answer.
 */
export function missingReplyBodies(threadId: string, entries: readonly RpcReplyInfo[]): string[] {
  const parentOf = new Map(entries.map((entry) => [entry.content_id, entry.parent_id]));
  const depth = (id: string): number => {
    const seen = new Set<string>([id]);
    let steps = 0;
    let parent = parentOf.get(id);
    // A parent chain that loops back is cut where it repeats.
    while (parent !== undefined && parent !== threadId && parentOf.has(parent) && !seen.has(parent)) {
      seen.add(parent);
      steps += 1;
      parent = parentOf.get(parent);
    }
    return steps;
  };
  return entries
    .filter((entry) => !entry.body)
    .map((entry) => ({ id: entry.content_id, depth: depth(entry.content_id) }))
    .sort((a, b) => a.depth - b.depth)
    .map((entry) => entry.id);
}

/** A failure's own message, or the reading's fallback text. */
export const failureText = errorMessage;

