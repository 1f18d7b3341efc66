// The passes over rendered page HTML: [[wiki links]] into anchors, headings
// into a contents tree, and node media images marked so they can be loaded
// through the node (node media has no address the web view could load).
import { wikiSlug } from './namespaces';
import { decodeEntities } from './entities';
import { findWikiLinks, linkParts } from './wikiLinkScan';

export { decodeEntities };

export type WikiLinkResolver = (pageName: string) => string | null | undefined;

function attr(text: string): string {
  return text.replace(/&(?![a-zA-Z0-9#]+;)/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function linkHtml(inside: string, knownTitles: readonly string[], resolve: WikiLinkResolver | undefined): string {
  const { pageName, display } = linkParts(inside);
  const slug = wikiSlug(pageName);
  const route = resolve?.(pageName) ?? null;
  const lower = pageName.toLowerCase();
  const exists = route !== null || knownTitles.some((t) => t.toLowerCase() === lower);
  const href = route ?? `/wiki/${encodeURIComponent(slug)}`;
  return exists
    ? `<a href="${attr(href)}" class="wiki-link">${display}</a>`
    : `<a href="${attr(href)}" class="wiki-link wiki-link-missing" title="This page does not exist yet">${display}</a>`;
}

/** Every [[target|text]] in the HTML's text (code included) as an anchor to its page. */
export function parseWikiLinks(html: string, knownTitles: readonly string[] = [], resolve?: WikiLinkResolver): string {
  const links = findWikiLinks(html);
  if (links.length === 0) return html;
  const parts: string[] = [];
  // A page names the same pages again and again: each link text is made once.
  const made = new Map<string, string>();
  let copied = 0;
  for (const { start, end } of links) {
    const inside = html.slice(start + 2, end - 2);
    let anchor = made.get(inside);
    if (anchor === undefined) made.set(inside, (anchor = linkHtml(inside, knownTitles, resolve)));
    parts.push(html.slice(copied, start), anchor);
    copied = end;
  }
  parts.push(html.slice(copied));
  return parts.join('');
}

export interface TableOfContentsItem {
  id: string;
  text: string;
  level: number;
  children: TableOfContentsItem[];
}

const HEADING = /<h([1-6])(?:\s+id="([^"]*)")?[^>]*>(.*?)<\/h\1>/g;

/** The headings as a tree: a heading is the child of the nearest earlier one of a lower level. */
export function extractTableOfContents(html: string): TableOfContentsItem[] {
  const roots: TableOfContentsItem[] = [];
  const stack: TableOfContentsItem[] = [];
  for (const match of html.matchAll(HEADING)) {
    const item: TableOfContentsItem = {
      id: match[2] ?? '',
      text: decodeEntities(match[3].replace(/<[^>]*>/g, '')).trim(),
      level: Number(match[1]),
      children: [],
    };
    while (stack.length > 0 && stack[stack.length - 1].level >= item.level) stack.pop();
    if (stack.length === 0) roots.push(item);
    else stack[stack.length - 1].children.push(item);
    stack.push(item);
  }
  return roots;
}

const MEDIA_IMAGE = /<img\s+src="(?:korv:|sha256:)?([0-9a-fA-F]{64})"/g;

/** Node media images lose their `src` and carry the hash in `data-korv` instead. */
export function markMediaImages(html: string): string {
  return html.replace(MEDIA_IMAGE, (_m, hex: string) => `<img data-korv="${hex}"`);
}

export type MediaFetcher = (hash: string) => Promise<string | null | undefined>;

/** Loads every marked image of the container not yet taken in hand; a failed one stays without source. */
export async function resolveMediaImages(container: ParentNode, fetchMedia: MediaFetcher): Promise<void> {
  const images = Array.from(container.querySelectorAll<HTMLImageElement>('img[data-korv]'));
  await Promise.all(
    images.map(async (image) => {
      if (image.dataset.korvDone) return;
      image.dataset.korvDone = '1';
      try {
        const url = await fetchMedia((image.getAttribute('data-korv') ?? '').toLowerCase());
        if (url) image.src = url;
      } catch {
        // that image stays without source
      }
    }),
  );
}
