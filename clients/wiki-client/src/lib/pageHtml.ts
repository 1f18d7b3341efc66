// A page's text as the page view shows it: rendered, its wiki links turned
// into anchors, its node images marked, checked by the sanitizer, and the
// contents tree read from the result.
import { pageTextOf } from './content';
import { renderMarkdown, sanitizeRenderedHtml } from './markdown';
import { pagePath } from './format';
import { wikiSlug, type NamespacePageRef } from './namespaces';
import { extractTableOfContents, markMediaImages, parseWikiLinks, type TableOfContentsItem, type WikiLinkResolver } from './wikiLinks';

/** Page names to the pages of one namespace by slug; of titles alike, the one the node listed last wins. */
export function titleResolver(namespaceId: string, pages: readonly NamespacePageRef[]): WikiLinkResolver {
  const bySlug = new Map<string, string>();
  for (const page of pages) bySlug.set(wikiSlug(page.title), page.contentId);
  return (pageName) => {
    const id = bySlug.get(wikiSlug(pageName));
    return id === undefined ? null : pagePath(namespaceId, id);
  };
}

export interface PageHtml {
  html: string;
  contents: TableOfContentsItem[];
}

export function pageHtml(text: string, resolve?: WikiLinkResolver): PageHtml {
  const body = pageTextOf(text);
  if (!body) return { html: '', contents: [] };
  const html = sanitizeRenderedHtml(markMediaImages(parseWikiLinks(renderMarkdown(body), [], resolve)));
  return { html, contents: extractTableOfContents(html) };
}

/** The editor's preview: links only, every one in the missing style. */
export function previewHtml(text: string): string {
  return sanitizeRenderedHtml(parseWikiLinks(renderMarkdown(text)));
}


