// The wiki's overview of the network: its namespaces among the node's
// spaces, the title index of one namespace, the recent changes across the
// busiest namespaces, and the discovery that asks the node to fetch the
// names of app spaces it knows only by id.
import { askSpaceName, fetchContent, getNodeQueryClient, nodeKeys, type ContentResult, type NodeCaller, type SpaceSummary } from 'korvalent-frontend';

import {
  decodeRevisionBody,
  isWikiPageItem,
  REVISION_MARKER,
  postText,
  rowToPage,
  toUnixSeconds,
  UNTITLED,
  type WikiNamespace,
  type WikiPage,
} from './content';
import { readEveryBatch } from './paging';
import { plainText } from './plainText';

/** A content row as the lists give it: the page it belongs to comes with it. */
type ListedRow = ContentResult & { thread_id?: string };

export const NAMESPACE_LIST_LIMIT = 200;
export const RECENT_SPACES_LIMIT = 50;
export const RECENT_SPACES_READ = 10;
export const RECENT_ROWS_PER_SPACE = 20;
export const DISCOVERY_REFETCH_MS = 4_000;

export interface NamespacePageRef {
  title: string;
  contentId: string;
}

export function toNamespace(space: SpaceSummary): WikiNamespace {
  return { id: space.space_id, name: space.name || space.space_id, pageCount: space.post_count ?? 0 };
}

export function wikiNamespaces(spaces: readonly SpaceSummary[]): WikiNamespace[] {
  return spaces.filter((s) => s.class === 'app' && s.app === 'wiki').map(toNamespace);
}

export function wikiSlug(title: string): string {
  return title
    .toLowerCase()
    .replace(/[^a-z0-9_\s-]/g, '')
    .replace(/\s+/g, '-');
}

/** For tests: forget every lookup. */
export function resetAskedSpaces(): void {
  getNodeQueryClient().removeQueries({ queryKey: nodeKeys.spaceNameLookups() });
}

/** Asks the node to fetch the names of app spaces it lacks; true when it asked for any. */
export function resolveUnresolvedAppSpaces(rpc: NodeCaller, spaces: readonly SpaceSummary[]): boolean {
  // Once for as long as the page is loaded; a failed lookup is tried again on a later listing.
  const wanted = spaces.filter(
    (s) => s.class === 'app' && (!s.app || !s.name || s.name_unresolved === true) && askSpaceName(rpc, s.space_id, { againAfterFailure: true }),
  );
  return wanted.length > 0;
}

export interface Discovered<T> {
  value: T;
  /** A name lookup went out: the list is worth reading again shortly. */
  discovering: boolean;
}

export interface NamespaceListing extends Discovered<WikiNamespace[]> {
  /** The listed spaces that are no wiki namespace. */
  otherSpaces: string[];
}

export async function fetchWikiNamespaces(rpc: NodeCaller): Promise<NamespaceListing> {
  const answer = await rpc.call('list_spaces', { limit: NAMESPACE_LIST_LIMIT, offset: 0 });
  const spaces = answer?.spaces ?? [];
  const value = wikiNamespaces(spaces);
  const wiki = new Set(value.map((ns) => ns.id));
  // A space still without its tag may yet turn out a namespace: it is not counted out.
  const otherSpaces = spaces.filter((s) => !wiki.has(s.space_id) && !(s.class === 'app' && !s.app)).map((s) => s.space_id);
  return { value, otherSpaces, discovering: resolveUnresolvedAppSpaces(rpc, spaces) };
}

/** The rows asked for at a time: the most the node gives in one answer. */
export const PAGE_LIST_BATCH = 500;

/**
 * Every page of a namespace, in the node's order: its posts alone (edits and
 * comments are items too, and would crowd older pages out of any one
 * answer), a batch at a time. `live` false stops the reading (its view was
 * left). A node that ignores the offset is read until it gives nothing new.
 */
export function fetchNamespacePageRows(rpc: NodeCaller, spaceId: string, live: () => boolean = () => true): Promise<ContentResult[]> {
  return fetchNamespaceRows(rpc, spaceId, 'Post', live);
}

/** Every item of one type in a namespace, in the node's order, a batch at a time. */
export function fetchNamespaceRows(rpc: NodeCaller, spaceId: string, type: 'Post' | 'Reply', live: () => boolean = () => true): Promise<ContentResult[]> {
  return readEveryBatch<ContentResult>(
    async (offset) => {
      const answer = await rpc.call('list_space_content', { space_id: spaceId, content_type: type, limit: PAGE_LIST_BATCH, offset, sort: 'recent' });
      return { items: answer?.items ?? [], total: answer?.total };
    },
    (row) => row.content_id,
    PAGE_LIST_BATCH,
    live,
  );
}

export function titleIndex(rows: readonly ContentResult[]): NamespacePageRef[] {
  return rows.filter((row) => isWikiPageItem(row) && row.title).map((row) => ({ title: row.title as string, contentId: row.content_id }));
}

/**
 * The revisions below each page, from the namespace's replies: the node's
 * reply count would count comments as edits. A reply listed without its
 * body counts by its preview's header.
 */
export function revisionCounts(replies: readonly ContentResult[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const row of replies) {
    if (!row.parent_id) continue;
    const revision = typeof row.body === 'string' ? decodeRevisionBody(row.body).isRevision : (row.body_preview ?? '').startsWith(REVISION_MARKER);
    if (revision) counts.set(row.parent_id, (counts.get(row.parent_id) ?? 0) + 1);
  }
  return counts;
}

/** The page list's rows; `revisions` by page id, when read, replace the node's reply counts. */
export function namespacePages(rows: readonly ContentResult[], revisions?: ReadonlyMap<string, number>): WikiPage[] {
  return rows
    .filter(isWikiPageItem)
    .map(rowToPage)
    .map((page) => (revisions ? { ...page, revisionCount: revisions.get(page.id) ?? 0 } : page));
}

export type ChangeKind = 'page' | 'revision' | 'comment';

/** One row of recent changes: a new page, an edit or a comment, each opening its page. */
export interface RecentChange extends WikiPage {
  kind: ChangeKind;
  /** The page the change belongs to (the row itself for a new page). */
  pageId: string;
  /** The edit's summary, or the comment's first words; '' for a new page. */
  summary: string;
}

/** The wiki namespaces recent changes read: active ones, latest activity first, at most ten. */
export function activeWikiSpaces(spaces: readonly SpaceSummary[]): SpaceSummary[] {
  return spaces
    .filter((s) => s.app === 'wiki' && s.last_activity !== null && s.last_activity !== undefined && (s.post_count ?? 0) > 0)
    .sort((a, b) => (b.last_activity ?? 0) - (a.last_activity ?? 0))
    .slice(0, RECENT_SPACES_READ);
}

const COMMENT_PREVIEW = 80;

function firstLine(text: string): string {
  // A summary reads as text: what the markdown shows, not its marks.
  const line = (plainText(text).split('\n')[0] ?? '').trim();
  return line.length > COMMENT_PREVIEW ? `${line.slice(0, COMMENT_PREVIEW)}...` : line;
}

/**
 * A merged row as a change: a reply shows its page's title and opens that
 * page. A change happened when its item was written: a page's own last
 * engagement moves with every edit and comment below it.
 */
export function toChange(row: ListedRow, titles: ReadonlyMap<string, string>): RecentChange {
  const listed = rowToPage(row);
  const page = { ...listed, lastEdited: listed.createdAt };
  if (isWikiPageItem(row)) return { ...page, content: postText(row.title, row.body), kind: 'page', pageId: row.content_id, summary: '' };
  const pageId = row.thread_id || row.parent_id || row.content_id;
  const decoded = decodeRevisionBody(row.body ?? row.body_preview ?? '');
  const kind: ChangeKind = decoded.isRevision && row.parent_id === pageId ? 'revision' : 'comment';
  return {
    ...page,
    title: titles.get(pageId) || UNTITLED,
    content: decoded.content,
    kind,
    pageId,
    summary: kind === 'revision' ? decoded.summary : firstLine(decoded.content),
  };
}

/**
 * All rows of all answers, the latest written first (equal times keep space,
 * then row order): a page's creation stays below the edits made after it.
 */
export function mergeChanges(answers: readonly (readonly ListedRow[])[], limit: number): ListedRow[] {
  return answers
    .flat()
    .map((row, order) => ({ row, order, at: toUnixSeconds(row.created_at) }))
    .sort((a, b) => b.at - a.at || a.order - b.order)
    .slice(0, limit)
    .map((entry) => entry.row);
}

export const PAGE_TITLE_LOOKUPS = 30;

export async function fetchRecentChanges(rpc: NodeCaller, limit: number): Promise<Discovered<RecentChange[]>> {
  const answer = await rpc.call('list_spaces', { limit: RECENT_SPACES_LIMIT, offset: 0 });
  const spaces = answer?.spaces ?? [];
  const discovering = resolveUnresolvedAppSpaces(rpc, spaces);
  const answers = await Promise.all(
    activeWikiSpaces(spaces).map((space) =>
      rpc
        .call('list_space_content', { space_id: space.space_id, limit: RECENT_ROWS_PER_SPACE, offset: 0, sort: 'recent' })
        .then((r) => (r?.items ?? []) as ListedRow[])
        .catch(() => [] as ListedRow[]),
    ),
  );
  const rows = mergeChanges(answers, limit);
  // Edits and comments name their page: the titles come from the page rows
  // listed beside them, else from the page itself.
  const titles = new Map<string, string>();
  for (const row of answers.flat()) if (isWikiPageItem(row) && row.title) titles.set(row.content_id, row.title);
  const missing = [...new Set(rows.filter((r) => !isWikiPageItem(r)).map((r) => r.thread_id || r.parent_id || ''))]
    .filter((id) => id && !titles.has(id))
    .slice(0, PAGE_TITLE_LOOKUPS);
  await Promise.all(
    missing.map((id) =>
      fetchContent(rpc, id)
        .then((item) => {
          if (item?.title) titles.set(id, item.title);
        })
        .catch(() => {}),
    ),
  );
  return { value: rows.map((row) => toChange(row, titles)), discovering };
}
