// The wiki's reading of the network's content: a namespace is an app space
// tagged "wiki", a page is a top-level post in one, and each edit is a reply
// to the page whose body starts with the revision header. The header is what
// tells revisions from discussion comments, since reply listings carry no type.
import { fetchContent, type ContentResult, type NodeCaller, type RpcReplyInfo } from 'korvalent-frontend';

import { readEveryBatch } from './paging';

export const REVISION_MARKER = '<!--wiki-revision v1';
export const UNTITLED = '(Untitled)';

export interface WikiNamespace {
  id: string;
  name: string;
  pageCount: number;
}

export interface WikiPage {
  id: string;
  namespaceId: string;
  title: string;
  content: string;
  /** The post body, the first version; only a page loaded whole carries it. */
  baseContent?: string;
  authorAddress: string;
  /** The author's profile name, when the node has one. */
  authorName?: string;
  /** Who made the current revision (the author while there is none); only a page loaded whole carries it. */
  lastEditorAddress?: string;
  lastEditorName?: string;
  /** The id of the current revision, null for the first version; only a page loaded whole carries it. */
  currentRevisionId?: string | null;
  createdAt: number;
  lastEdited: number;
  revisionCount: number;
  /** 0 to 1: one less the node's survival probability. */
  decayProbability: number;
}

export interface WikiRevision {
  id: string;
  pageId: string;
  authorAddress: string;
  /** The author's profile name, when the node has one. */
  authorName?: string;
  timestamp: number;
  summary: string;
  content: string;
}

export interface DecodedRevision {
  isRevision: boolean;
  summary: string;
  content: string;
}

/** One line, and no "-->" that could end the header early. */
export function cleanSummary(summary: string): string {
  return summary.replace(/\r?\n/g, ' ').replaceAll('-->', '--\u200B>').trim();
}

export function encodeRevisionBody(content: string, summary: string): string {
  return `${REVISION_MARKER}\nsummary: ${cleanSummary(summary)}\n-->\n${content}`;
}

export function decodeRevisionBody(body: string): DecodedRevision {
  const comment = { isRevision: false, summary: '', content: body };
  if (!body.startsWith(REVISION_MARKER)) return comment;
  const end = body.indexOf('-->');
  if (end < 0) return comment;
  const header = body.slice(REVISION_MARKER.length, end);
  let summary = '';
  const at = header.indexOf('summary:');
  if (at >= 0) {
    const rest = header.slice(at + 'summary:'.length).replace(/^[ \t]+/, '');
    summary = (rest.split(/\r?\n/)[0] ?? '').trim();
  }
  let content = body.slice(end + 3);
  if (content.startsWith('\r\n')) content = content.slice(2);
  else if (content.startsWith('\n')) content = content.slice(1);
  return { isRevision: true, summary, content };
}

/**
 * Text that may be a raw revision body (a reply read elsewhere, an old copy)
 * as the renderer should meet it: without the header, which would otherwise
 * show as text since the renderer escapes HTML comments.
 */
export function pageTextOf(text: string): string {
  return decodeRevisionBody(text).content;
}

/** A cut-off preview of a reply: one cut inside the header shows nothing of it. */
export function previewText(preview: string | null | undefined): string {
  const text = preview ?? '';
  if (text.startsWith(REVISION_MARKER) && !text.includes('-->')) return '';
  return pageTextOf(text).trim();
}

/** Content times come in milliseconds, other answers in seconds; the wiki works in seconds. */
export function toUnixSeconds(value: number | null | undefined): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value === 0) return 0;
  return value > 1e12 ? Math.floor(value / 1000) : value;
}

/**
 * The text of a post body: the node stores a post as its title, a blank
 * line and the text, so a page would otherwise open by repeating its title.
 * The title comes off once; a body without the blank line is all text, even
 * when that text is the title itself.
 */
export function postText(title: string | null | undefined, body: string | null | undefined): string {
  const text = body ?? '';
  const joined = `${title}\n\n`;
  return title && text.startsWith(joined) ? text.slice(joined.length) : text;
}

function decayOf(survival: number | undefined): number {
  return 1 - (typeof survival === 'number' && Number.isFinite(survival) ? survival : 1);
}

/** The page item rule: posts only, and no zero-filled space or thread ids. */
export function isWikiPageItem(row: Pick<ContentResult, 'content_id' | 'content_type' | 'parent_id'>): boolean {
  const isPost = row.content_type === 'Post' || (!row.parent_id && row.content_type !== 'Reply');
  return isPost && !/0{24}$/.test(row.content_id);
}

/** A list row (namespace page, recent changes) as a page. */
export function rowToPage(row: ContentResult): WikiPage {
  const title = row.title || (previewText(row.body_preview).split('\n')[0] ?? '').trim() || UNTITLED;
  return {
    id: row.content_id,
    namespaceId: row.space_id,
    title,
    content: postText(row.title, row.body),
    authorAddress: row.author_id,
    ...(row.display_name ? { authorName: row.display_name } : {}),
    createdAt: toUnixSeconds(row.created_at),
    lastEdited: toUnixSeconds(row.last_engagement),
    revisionCount: row.reply_count ?? 0,
    decayProbability: decayOf(row.survival_probability),
  };
}

/** The replies asked for at a time: the most the node gives in one answer. */
export const REPLIES_PAGE = 500;

/**
 * Every direct reply of a page, newest first, a page of the node's answer at
 * a time: a page with more replies than one answer holds still has its
 * newest revision. A node that ignores the order or the offset is read until
 * it gives nothing new.
 */
export function fetchDirectReplies(rpc: NodeCaller, pageId: string): Promise<RpcReplyInfo[]> {
  return fetchReplies(rpc, pageId, true);
}

/** Every reply below a page, `direct` ones only or those that answer them too, read as the direct ones are. */
export function fetchReplies(rpc: NodeCaller, pageId: string, direct: boolean): Promise<RpcReplyInfo[]> {
  return readEveryBatch<RpcReplyInfo>(
    async (offset) => {
      const depth = direct ? { depth_limit: 0 } : {};
      const answer = await rpc.call('get_replies', { content_id: pageId, limit: REPLIES_PAGE, offset, ...depth, order: 'newest' });
      return { items: answer?.replies ?? [], total: answer?.total_count };
    },
    (reply) => reply.content_id,
    REPLIES_PAGE,
  );
}

/** A content time in milliseconds, for ordering finer than the second shown. */
function orderTime(value: number | null | undefined): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 0;
  return value > 1e12 ? value : value * 1000;
}

/** The page's revisions, newest first; comments and nested replies left out. */
export async function fetchWikiRevisions(rpc: NodeCaller, pageId: string): Promise<WikiRevision[]> {
  const replies = await fetchDirectReplies(rpc, pageId);
  const revisions: { revision: WikiRevision; at: number }[] = [];
  for (const reply of replies) {
    if (reply.parent_id !== pageId) continue;
    const decoded = decodeRevisionBody(reply.body ?? '');
    if (!decoded.isRevision) continue;
    revisions.push({
      at: orderTime(reply.created_at),
      revision: {
        id: reply.content_id,
        pageId,
        authorAddress: reply.author_id,
        ...(reply.display_name ? { authorName: reply.display_name } : {}),
        timestamp: toUnixSeconds(reply.created_at),
        summary: decoded.summary,
        content: decoded.content,
      },
    });
  }
  // Array sort is stable: equal times keep the node's order, newest first.
  return revisions.sort((a, b) => b.at - a.at).map((entry) => entry.revision);
}

/** A page with its revisions: the newest revision, whoever wrote it, is the page. */
export function pageWithRevisions(item: ContentResult, revisions: readonly WikiRevision[]): WikiPage {
  const base = postText(item.title, item.body);
  const current = revisions[0];
  const editorName = current ? current.authorName : item.display_name;
  return {
    id: item.content_id,
    namespaceId: item.space_id,
    title: item.title || UNTITLED,
    content: current ? current.content : base,
    baseContent: base,
    authorAddress: item.author_id,
    ...(item.display_name ? { authorName: item.display_name } : {}),
    // Whoever made the newest revision edited the page last; without one, its author.
    lastEditorAddress: current ? current.authorAddress : item.author_id,
    ...(editorName ? { lastEditorName: editorName } : {}),
    currentRevisionId: current ? current.id : null,
    createdAt: toUnixSeconds(item.created_at),
    lastEdited: current ? current.timestamp : toUnixSeconds(item.last_engagement),
    revisionCount: revisions.length,
    decayProbability: decayOf(item.survival_probability),
  };
}

/** One page and its current text; a failed revision read leaves the post body. */
export async function fetchWikiPage(rpc: NodeCaller, contentId: string): Promise<WikiPage> {
  const item = await fetchContent(rpc, contentId);
  let revisions: WikiRevision[] = [];
  try {
    revisions = await fetchWikiRevisions(rpc, contentId);
  } catch {
    // The page still shows, as its first version.
  }
  return pageWithRevisions(item, revisions);
}

/** The page as it stands once this client saved a revision of it, before the node is read again. */
export function savedRevision(page: WikiPage, revision: { id: string; content: string; authorAddress: string }, now = Math.floor(Date.now() / 1000)): WikiPage {
  const { lastEditorName: _name, ...rest } = page;
  return {
    ...rest,
    content: revision.content,
    lastEditorAddress: revision.authorAddress,
    currentRevisionId: revision.id,
    lastEdited: now,
    revisionCount: page.revisionCount + 1,
  };
}
