// The home feed's pieces that need no React: the mapping of node content to
// feed items, the gathering over every followed source, the search filter
// and the page builder.
import { errorText, type ContentResult } from 'korvalent-frontend';

import type { FeedCalls } from './nodeCalls';
import { splitTitle, stripTitleSeparator } from './postText';
import type { FeedSource } from './preferences';

export const ITEMS_PER_PAGE = 20;
export const FETCH_LIMIT_PER_SOURCE = 50;

export type FeedSortOrder = 'recent' | 'hot';
export type FeedFilter = 'all' | 'spaces' | 'users';

export interface FeedMediaRef {
  mediaHash: string;
  mediaType: string;
  sizeBytes: number;
}

export interface FeedItem {
  id: string;
  type: 'post' | 'reply';
  spaceId: string;
  spaceName?: string;
  authorId: string;
  /** The author's display name as the node listed it, for the search. */
  authorName?: string;
  title?: string;
  body: string;
  /** The node knows the item but not its text yet: not an empty body. */
  bodyMissing?: boolean;
  createdAt: number;
  engagementCount: number;
  replyCount: number;
  decayState: string;
  mediaRefs?: FeedMediaRef[];
  source: 'space' | 'user';
  sourceId: string;
  isPrivate?: boolean;
}

export interface FeedCursor {
  timestamp: number;
  lastId: string;
}

export function toFeedItem(content: ContentResult, source: FeedItem['source'], sourceId: string, spaceName?: string): FeedItem {
  const type = content.parent_id ? 'reply' : 'post';
  const raw = content.body ?? '';
  return {
    id: content.content_id,
    type,
    spaceId: content.space_id,
    spaceName,
    authorId: content.author_id,
    authorName: content.display_name?.trim() || undefined,
    title: content.title ?? undefined,
    // The node stores a post as title + "\n\n" + body; a reply as it was written.
    body: type === 'post' ? stripTitleSeparator(raw) : raw,
    ...(content.body == null && { bodyMissing: true }),
    createdAt: content.created_at,
    engagementCount: content.engagement_count,
    replyCount: content.reply_count ?? 0,
    decayState: content.decay_state ?? 'active',
    mediaRefs: content.media_refs?.map((m) => ({ mediaHash: m.media_hash, mediaType: m.media_type, sizeBytes: m.size_bytes })),
    source,
    sourceId,
  };
}

export interface FeedSources {
  spaces: readonly FeedSource[];
  users: readonly FeedSource[];
  /** The author view: this user's posts alone. */
  authorFilter?: string;
}

export interface FeedLog {
  info(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

/** Every active source's items in source order (spaces first); fails only when sources failed and nothing came. */
export async function gatherFeed(calls: FeedCalls, sources: FeedSources, log: FeedLog): Promise<FeedItem[]> {
  if (sources.authorFilter) {
    const author = sources.authorFilter;
    const result = await calls.getUserPosts(author, FETCH_LIMIT_PER_SOURCE, 0);
    return (result?.items ?? []).map((c) => toFeedItem(c, 'user', author));
  }
  log.info(`[Feed] fetching followed sources: spaces=[${sources.spaces.map((s) => s.id).join(', ')}] users=${sources.users.length}`);
  // Failures are named in source order, not in the order the node answers.
  const failures: (string | undefined)[] = [];
  const spaceLists = sources.spaces.map(async (s, index) => {
    try {
      const result = await calls.listSpaceContent(s.id, FETCH_LIMIT_PER_SOURCE, 0, 'recent');
      const items = (result?.items ?? []).map((c) => toFeedItem(c, 'space', s.id, s.displayName));
      log.info(`[Feed] followed space ${s.id} -> ${items.length} item(s)`);
      return items;
    } catch (error) {
      log.error(`[Feed] Failed to fetch followed space ${s.id}:`, error);
      failures[index] = `Space ${s.displayName || s.id}: ${errorText(error)}`;
      return [];
    }
  });
  const userLists = sources.users.map(async (u, index) => {
    try {
      const result = await calls.getUserPosts(u.id, FETCH_LIMIT_PER_SOURCE, 0);
      return (result?.items ?? []).map((c) => toFeedItem(c, 'user', u.id));
    } catch (error) {
      failures[sources.spaces.length + index] = `User ${u.displayName || u.id}: ${errorText(error)}`;
      return [];
    }
  });
  const items = (await Promise.all([...spaceLists, ...userLists])).flat();
  const named = failures.filter((f): f is string => f !== undefined);
  if (named.length > 0 && items.length === 0) throw new Error(named.join('; '));
  return items;
}

/** Items of followed private spaces opened through the node; an item that does not open stays as it was. */
export async function decryptFeedItems(
  items: FeedItem[],
  privateIds: ReadonlySet<string>,
  decrypt: (spaceId: string, envelope: string) => Promise<string | null>,
  isEnvelope: (text: string) => boolean,
): Promise<FeedItem[]> {
  return Promise.all(
    items.map(async (item) => {
      if (!isEnvelope(item.body) || !privateIds.has(item.spaceId)) return item;
      const text = await decrypt(item.spaceId, item.body);
      if (!text) return item;
      const { title, body } = splitTitle(text);
      return { ...item, title: title || item.title, body, isPrivate: true };
    }),
  );
}

/** Every term of the query is found in the item's title, body and space name. */
export function filterBySearch(items: readonly FeedItem[], query: string): FeedItem[] {
  const terms = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  if (terms.length === 0) return [...items];
  return items.filter((item) => {
    // The author's name too: the box offers to find authors.
    const text = [item.title ?? '', item.body ?? '', item.spaceName ?? '', item.authorName ?? ''].join(' ').toLowerCase();
    return terms.every((term) => text.includes(term));
  });
}

export interface FeedPage {
  items: FeedItem[];
  hasMore: boolean;
  cursor: FeedCursor | null;
}

const hotScore = (item: FeedItem) => item.engagementCount + item.createdAt / 1_000_000;
const byId = (a: FeedItem, b: FeedItem) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/** One page of the deduplicated, sorted items, from the start or after the cursor. */
export function dedupeAndSort(
  items: readonly FeedItem[],
  sortOrder: FeedSortOrder,
  cursor: FeedCursor | null = null,
  pageSize = ITEMS_PER_PAGE,
): FeedPage {
  const seen = new Set<string>();
  const unique = items.filter((item) => {
    if (seen.has(item.id) || (!item.body && !item.title && !item.bodyMissing)) return false;
    seen.add(item.id);
    return true;
  });
  const sorted =
    sortOrder === 'hot'
      ? unique.sort((a, b) => hotScore(b) - hotScore(a) || byId(a, b))
      : unique.sort((a, b) => b.createdAt - a.createdAt || byId(a, b));
  let start = 0;
  if (cursor) {
    start =
      sortOrder === 'hot'
        ? sorted.findIndex((item) => item.id === cursor.lastId) + 1 || sorted.length
        : sorted.findIndex((item) => item.createdAt < cursor.timestamp || (item.createdAt === cursor.timestamp && item.id > cursor.lastId));
    if (start < 0) start = sorted.length;
  }
  const page = sorted.slice(start, start + pageSize);
  const hasMore = sorted.length - start > pageSize;
  const last = page[page.length - 1];
  return { items: page, hasMore, cursor: hasMore && last ? { timestamp: last.createdAt, lastId: last.id } : null };
}
