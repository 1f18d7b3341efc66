// The node's search as this client asks it: the request built from a parsed
// query and the page's filters, and the wrapper that keeps everything but
// public social content out of the answer.
import {
  getNodeQueryClient,
  nodeKeys,
  SpaceClass,
  spaceClassOf,
  spaceIdKey,
  spaceIdToHex,
  type NodeCaller,
  type SearchRequest,
  type SearchResponse,
  type SearchResult,
} from 'korvalent-frontend';

import { passesClientFilters, type ContentType, type ParsedQuery, type ResultFacts } from './query.ts';

export type SearchTab = 'all' | 'spaces' | 'threads' | 'replies' | 'users';
export type SearchSortOption = 'relevance' | 'recent' | 'reactions' | 'replies';
export type DateRange = 'any' | 'day' | 'week' | 'month' | 'year';

export interface SearchFilters {
  types?: ContentType[];
  author?: string;
  spaceId?: string;
  dateRange?: DateRange;
}

export const RESULTS_PER_PAGE = 20;

export interface SearchParams {
  query: string;
  types?: ContentType[];
  spaceId?: string;
  author?: string;
  afterTimestamp?: number;
  beforeTimestamp?: number;
  hasMedia?: boolean;
  minReplies?: number;
  minReactions?: number;
  sortBy: SearchSortOption;
  limit: number;
  offset: number;
  /** Held back from the node; the wrapper applies them to the answer. */
  excludeTerms?: string[];
  /** The parsed query's upper bounds, applied like the exclusions. */
  maxReplies?: number;
  maxReactions?: number;
}

const TAB_TYPES: Record<Exclude<SearchTab, 'all'>, ContentType> = {
  spaces: 'space',
  threads: 'thread',
  replies: 'reply',
  users: 'user',
};

const RANGE_SECONDS: Record<Exclude<DateRange, 'any'>, number> = {
  day: 86_400,
  week: 604_800,
  month: 2_592_000,
  year: 31_536_000,
};

/** The node's query text: the terms, then each phrase in double quotes. */
export function queryText(parsed: ParsedQuery): string {
  return [...parsed.terms, ...parsed.phrases.map((p) => `"${p}"`)].join(' ');
}

export function buildSearchParams(
  parsed: ParsedQuery,
  filters: SearchFilters,
  tab: SearchTab,
  sortBy: SearchSortOption,
  offset: number,
  nowMs: number = Date.now(),
): SearchParams {
  const params: SearchParams = { query: queryText(parsed), sortBy, limit: RESULTS_PER_PAGE, offset };
  if (tab !== 'all') params.types = [TAB_TYPES[tab]];
  else if (parsed.type) params.types = [parsed.type];
  else if (filters.types && filters.types.length > 0) params.types = [...filters.types];
  const author = parsed.author ?? filters.author;
  if (author) params.author = author;
  const spaceId = parsed.space ?? filters.spaceId;
  if (spaceId) params.spaceId = spaceId;
  // A bound at or before 1970 bounds nothing (and the node takes no negative time).
  if (parsed.after !== undefined && parsed.after > 0) params.afterTimestamp = parsed.after;
  if (parsed.before !== undefined && parsed.before > 0) params.beforeTimestamp = parsed.before;
  const range = filters.dateRange ?? 'any';
  if (range !== 'any') params.afterTimestamp = Math.floor(nowMs / 1000) - RANGE_SECONDS[range];
  if (parsed.hasMedia) params.hasMedia = true;
  if (parsed.minReplies !== undefined) params.minReplies = parsed.minReplies;
  if (parsed.minReactions !== undefined) params.minReactions = parsed.minReactions;
  if (parsed.maxReplies !== undefined) params.maxReplies = parsed.maxReplies;
  if (parsed.maxReactions !== undefined) params.maxReactions = parsed.maxReactions;
  if (parsed.excludeTerms.length > 0) params.excludeTerms = [...parsed.excludeTerms];
  return params;
}

/** The node's parameters: a key without value is not sent, nor what the node cannot apply. */
export function toRequest(params: SearchParams): SearchRequest {
  const request: SearchRequest = { query: params.query, sort_by: params.sortBy, limit: params.limit, offset: params.offset };
  if (params.types) request.types = params.types;
  if (params.spaceId !== undefined) request.space_id = params.spaceId;
  if (params.author !== undefined) request.author = params.author;
  if (params.afterTimestamp !== undefined) request.after_timestamp = params.afterTimestamp;
  if (params.beforeTimestamp !== undefined) request.before_timestamp = params.beforeTimestamp;
  if (params.hasMedia !== undefined) request.has_media = params.hasMedia;
  if (params.minReplies !== undefined) request.min_replies = params.minReplies;
  if (params.minReactions !== undefined) request.min_reactions = params.minReactions;
  return request;
}

/** The answer after the wrapper's filters, with what paging needs of the node's own answers. */
export interface SearchPage extends SearchResponse {
  /** How many results the node gave for this page before any was dropped. */
  nodeCount: number;
  /** The node's own total. */
  nodeTotal: number;
  /** How many of the node's results read for this page the filters dropped. */
  dropped: number;
  /** The node's offset the next page starts at; null when the node has no more. */
  next: number | null;
}

export const SPACE_LISTING_MAX_AGE_MS = 30_000;
const LISTING = { limit: 500, offset: 0 } as const;

interface SpaceClasses {
  /** Space key (hex) to whether the node lists it as social. */
  social: Map<string, boolean>;
  requestedAt: number;
}

// A listing for each RPC client: the cache key names the client by a number.
const clientNumbers = new WeakMap<object, number>();
let clientCount = 0;

/** The space listing one RPC client had, on the page's node query cache. */
function spaceClassesKey(rpc: object) {
  let n = clientNumbers.get(rpc);
  if (n === undefined) clientNumbers.set(rpc, (n = clientCount += 1));
  return [...nodeKeys.all, 'space_classes', n] as const;
}

/** Forgets every client's space listing (tests). */
export function forgetSpaceListings(rpc: object): void {
  getNodeQueryClient().removeQueries({ queryKey: spaceClassesKey(rpc), exact: true });
}

/** The listing held when it is younger than its age limit, else a new one (joining one already out); a failed one keeps the last. */
async function spaceClasses(rpc: NodeCaller, nowMs: () => number): Promise<SpaceClasses | undefined> {
  const client = getNodeQueryClient();
  const queryKey = spaceClassesKey(rpc);
  const held = client.getQueryData<SpaceClasses>(queryKey);
  const requestedAt = nowMs();
  if (held && requestedAt - held.requestedAt < SPACE_LISTING_MAX_AGE_MS) return held;
  try {
    return await client.fetchQuery({
      queryKey,
      queryFn: async () => {
        const listing = await rpc.call('list_spaces', { ...LISTING });
        const social = new Map<string, boolean>();
        for (const space of listing.spaces ?? []) social.set(spaceIdKey(space.space_id), space.class === 'social');
        return { social, requestedAt };
      },
      staleTime: 0,
    });
  } catch {
    return held;
  }
}

/**
 * Whether a space's content may show here. The listing decides for the
 * spaces it names; a space it does not name (past its first page, or with the
 * listing failed) is judged by the class its id carries. Anything that is
 * not plainly social stays out: a missed public space costs a result, a
 * shown private one would leak it.
 */
export function isPublicSocialSpace(spaceId: string, classes: SpaceClasses | undefined): boolean {
  const listed = classes?.social.get(spaceIdKey(spaceId));
  if (listed !== undefined) return listed;
  const hex = spaceIdToHex(spaceId);
  return hex !== null && spaceClassOf(hex) === SpaceClass.Social;
}

/** What a result shows of itself, for the parts of the query the node is not sent. */
export function resultFacts(result: SearchResult): ResultFacts {
  switch (result.type) {
    case 'thread':
      return { text: `${result.data.title ?? ''}\n${result.data.body ?? ''}`, replies: result.data.replyCount, reactions: result.data.reactionCount };
    case 'reply':
      return { text: result.data.body ?? '', reactions: result.data.reactionCount };
    case 'space':
      return { text: `${result.data.name ?? ''}\n${result.data.description ?? ''}` };
    case 'user':
      return { text: `${result.data.displayName ?? ''}\n${result.data.bio ?? ''}` };
  }
}

function resultSpaceId(result: SearchResult): string | undefined {
  return result.type === 'user' ? undefined : result.data.spaceId;
}

/** How many of the node's pages one shown page reads at most, for results the node cannot leave out. */
const MAX_READS_PER_PAGE = 5;

const NO_EXCLUSIONS = { terms: [], phrases: [], excludeTerms: [] };

/**
 * A page of the node's search for `params`, without the results of other
 * spaces than public social ones and without those the held-back parts of
 * the query exclude; `total` shrinks by as many. The node is asked for
 * social spaces alone, so its count and pages are of what is shown; the
 * exclusions it cannot apply, so a page that lost results to them reads on
 * from the node, a few pages at most, until it holds a page's worth or the
 * node has no more (the pager goes on from where it stopped).
 */
export async function searchPublic(rpc: NodeCaller, params: SearchParams, nowMs: () => number = Date.now): Promise<SearchPage> {
  const query = {
    ...NO_EXCLUSIONS,
    excludeTerms: params.excludeTerms ?? [],
    maxReplies: params.maxReplies,
    maxReactions: params.maxReactions,
  };
  let classes: SpaceClasses | undefined;
  let listed = false;
  const kept: SearchResult[] = [];
  let offset = params.offset;
  let nodeCount = 0;
  let nodeTotal = 0;
  let dropped = 0;
  let took = 0;
  let next: number | null = null;
  let reads = 0;
  for (;;) {
    let answer: SearchResponse;
    try {
      answer = await rpc.call('search', { ...toRequest({ ...params, offset }), space_classes: ['social'] });
    } catch (error) {
      // A read past the first one that fails ends the page with what it has;
      // the pager asks again from there.
      if (kept.length === 0) throw error;
      next = offset;
      break;
    }
    const results = Array.isArray(answer?.results) ? answer.results : [];
    nodeTotal = typeof answer?.total === 'number' && answer.total >= 0 ? answer.total : offset + results.length;
    took += typeof answer?.took_ms === 'number' ? answer.took_ms : 0;
    if (!listed && results.some((r) => resultSpaceId(r) !== undefined)) {
      classes = await spaceClasses(rpc, nowMs);
      listed = true;
    }
    let used = 0;
    for (const result of results) {
      if (kept.length === params.limit) break;
      used += 1;
      const spaceId = resultSpaceId(result);
      if ((spaceId === undefined || isPublicSocialSpace(spaceId, classes)) && passesClientFilters(query, resultFacts(result))) kept.push(result);
      else dropped += 1;
    }
    nodeCount += used;
    offset += used;
    // A short page is the node's last, whatever its total says.
    const nodeHasMore = used < results.length || (results.length >= params.limit && offset < nodeTotal);
    if (!nodeHasMore) break;
    if (kept.length === params.limit || (kept.length > 0 && ++reads >= MAX_READS_PER_PAGE)) {
      next = offset;
      break;
    }
  }
  return { results: kept, total: Math.max(0, nodeTotal - dropped), took_ms: took, nodeCount, nodeTotal, dropped, next };
}
