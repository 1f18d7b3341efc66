import { describe, expect, it, vi } from 'vitest';

import { renderMarkdown } from './markdown';
import { pageHtml, titleResolver } from './pageHtml';
import { extractTableOfContents, markMediaImages, parseWikiLinks, resolveMediaImages } from './wikiLinks';

const HEX = 'aB'.repeat(32);

describe('wiki links', () => {
  it.each([
    ['[[Apple pie]]', ['apple PIE'], '<a href="/wiki/apple-pie" class="wiki-link">Apple pie</a>'],
    ['[[Apple pie|the pie]]', [], '<a href="/wiki/apple-pie" class="wiki-link wiki-link-missing" title="This page does not exist yet">the pie</a>'],
    ['[[Other:Apple pie|pie]]', ['Apple pie'], '<a href="/wiki/apple-pie" class="wiki-link">pie</a>'],
    // The name is read from the escaped HTML: its "&amp;" goes into the slug and the comparison.
    ['[[Salt &amp; pepper]]', ['Salt & pepper'], '<a href="/wiki/salt-amp-pepper" class="wiki-link wiki-link-missing" title="This page does not exist yet">Salt &amp; pepper</a>'],
  ])('%s', (text, titles, anchor) => {
    expect(parseWikiLinks(`<p>${text}</p>`, titles)).toBe(`<p>${anchor}</p>`);
  });

  it('turns links in code into anchors, and leaves attribute values alone', () => {
    expect(parseWikiLinks('<code>[[A]]</code>')).toContain('<code><a href="/wiki/a"');
    const tagged = '<img src="x.png" alt="[[Evil]]" /><a href="/p" title="[[x|y]]">t</a>';
    expect(parseWikiLinks(tagged)).toBe(tagged);
  });

  it('resolves through the title index, the page the node listed last winning', () => {
    const resolve = titleResolver('ns 1', [
      { title: 'Pie', contentId: 'sha256:first' },
      { title: 'pie', contentId: 'sha256:second' },
    ]);
    expect(parseWikiLinks('[[Recipes:PIE]]', [], resolve)).toBe('<a href="/ns/ns%201/page/sha256:second" class="wiki-link">Recipes:PIE</a>');
    expect(resolve('Cake')).toBeNull();
  });
});

describe('table of contents', () => {
  it('nests by level and keeps heading text as text', () => {
    const html = renderMarkdown('# One & <b>two</b>\n\n### Deep\n\n## Side\n\n# Last');
    const toc = extractTableOfContents(html);
    expect(toc.map((i) => i.text)).toEqual(['One & <b>two</b>', 'Last']);
    expect(toc[0].children.map((i) => [i.text, i.level])).toEqual([
      ['Deep', 3],
      ['Side', 2],
    ]);
    expect(toc[0].id).toMatch(/^[a-z0-9_-]+$/);
  });
});

describe('media images', () => {
  it('marks node media by hash only, whatever its prefix', () => {
    for (const target of [`korv:${HEX}`, `sha256:${HEX}`, HEX]) {
      expect(markMediaImages(`<img src="${target}" alt="a" />`)).toBe(`<img data-korv="${HEX}" alt="a" />`);
    }
    const short = `<img src="${HEX.slice(1)}" alt="a" />`;
    expect(markMediaImages(short)).toBe(short);
  });

  it('fetches each marked image once, in lower case, and a failure leaves only that image bare', async () => {
    const { html } = pageHtml(`![one](sha256:${HEX})\n\n![two](${'c'.repeat(64)})`);
    const box = document.createElement('div');
    box.innerHTML = html;
    const fetcher = vi.fn(async (hash: string) => (hash === HEX.toLowerCase() ? 'data:image/png;base64,AA==' : null));
    await resolveMediaImages(box, fetcher);
    const images = [...box.querySelectorAll('img')];
    expect(fetcher.mock.calls.map((c) => c[0])).toEqual([HEX.toLowerCase(), 'c'.repeat(64)]);
    expect(images.map((i) => i.getAttribute('src'))).toEqual(['data:image/png;base64,AA==', null]);
    await resolveMediaImages(box, fetcher);
    expect(fetcher).toHaveBeenCalledTimes(2);
  });
});
