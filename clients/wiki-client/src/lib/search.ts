// The wiki's reading of the node's search answer: pages and revisions of
// wiki namespaces only (a forum thread opened as a page would take its
// "Edit" tab into the forum), with the ids the wiki routes by. A page found
// in its text and in its revisions is one result, at its best place, and a
// revision shows its text, never its header.
import { spaceIdKey, toContentId, type SearchResponse } from 'korvalent-frontend';

import { decodeRevisionBody, postText, toUnixSeconds, type WikiNamespace, type WikiPage } from './content';
import { isAppSpaceId } from './spaces';

export const SEARCH_LIMIT = 50;

/**
 * Only hits in app spaces are pages; `otherSpaces`: the ids of listed
 * spaces that are no wiki namespace (another app's among them). An app
 * space not listed at all (beyond the first spaces the node lists, or
 * before the list has come) is kept under its own space id.
 */
export function searchPages(answer: SearchResponse | null | undefined, namespaces: readonly WikiNamespace[], otherSpaces: readonly string[] = []): WikiPage[] {
  const wiki = new Map(namespaces.map((ns) => [spaceIdKey(ns.id), ns.id]));
  const others = new Set(otherSpaces.map(spaceIdKey));
  const pages: WikiPage[] = [];
  const seen = new Set<string>();
  for (const result of answer?.results ?? []) {
    if (result.type !== 'thread' && result.type !== 'reply') continue;
    const key = spaceIdKey(result.data.spaceId);
    if (!isAppSpaceId(result.data.spaceId) || others.has(key)) continue;
    const namespaceId = wiki.get(key) ?? result.data.spaceId;
    const pageId = toContentId(result.type === 'thread' ? result.data.contentId : result.data.threadId);
    if (seen.has(pageId)) continue;
    seen.add(pageId);
    const body = result.data.body ?? '';
    const common = {
      namespaceId,
      content: result.type === 'thread' ? postText(result.data.title, body) : decodeRevisionBody(body).content,
      authorAddress: result.data.authorId ?? '',
      ...(result.data.authorName ? { authorName: result.data.authorName } : {}),
      createdAt: toUnixSeconds(result.data.createdAt),
      revisionCount: 0,
      decayProbability: 0,
    };
    if (result.type === 'thread')
      pages.push({ ...common, id: pageId, title: result.data.title, lastEdited: toUnixSeconds(result.data.lastEngagement) });
    // A revision or comment is found in its page: it opens the page, not itself.
    else pages.push({ ...common, id: pageId, title: result.data.threadTitle || '(Reply)', lastEdited: common.createdAt });
  }
  return pages;
}

export function makeSnippet(content: string, query: string, length = 200): string {
  if (!content) return '';
  const at = query ? content.toLowerCase().indexOf(query.toLowerCase()) : -1;
  const start = at < 0 ? 0 : Math.max(0, at - 60);
  const piece = content.slice(start, start + length);
  return `${start > 0 ? '...' : ''}${piece}${start + length < content.length ? '...' : ''}`;
}
