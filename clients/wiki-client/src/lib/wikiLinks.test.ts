import { describe, expect, it, vi } from 'vitest';

import { renderMarkdown } from './markdown';
import { pageHtml, titleResolver } from './pageHtml';
import { extractTableOfContents, markMediaImages, parseWikiLinks, resolveMediaImages } from './wikiLinks';
import { findWikiLinks } from './wikiLinkScan';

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

describe('the link pass', () => {
  // The pattern the pass replaces, over text without tags: where it finds a link, the pass does.
  const byPattern = (text: string) => [...text.matchAll(/\[\[([^\]]+)\]\]/g)].map((m) => ({ start: m.index!, end: m.index! + m[0].length }));

  // The pass's rule read plainly, rescanning from every "[[": tags are read
  // whole; a link's text up to the first "]" holds no tag but inline marks,
  // and those balance.
  const MARK = /^<(\/?)(strong|em|code)>/;
  const byRescan = (html: string) => {
    const found: { start: number; end: number }[] = [];
    let i = 0;
    while (i < html.length) {
      if (html[i] === '<') {
        const end = html.indexOf('>', i);
        i = end < 0 ? i + 1 : end + 1;
        continue;
      }
      const close = html.startsWith('[[', i) ? html.indexOf(']', i + 2) : -1;
      if (close > i + 2 && html[close + 1] === ']') {
        const open: string[] = [];
        let fits = true;
        for (let k = i + 2; k < close && fits; k++) {
          if (html[k] !== '<') continue;
          const mark = MARK.exec(html.slice(k, close));
          if (!mark) fits = false;
          else if (!mark[1]) open.push(mark[2]!);
          else if (open.pop() !== mark[2]) fits = false;
        }
        if (fits && open.length === 0) {
          found.push({ start: i, end: close + 2 });
          i = close + 2;
          continue;
        }
      }
      i += 1;
    }
    return found;
  };

  it('finds what the bracket pattern finds without tags, and what a plain rescan finds with them', () => {
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31);
    const plain = '[[]]a|: \n';
    const tagged = ['[[', ']]', '[', ']', 'a', '|', ' ', '<em>', '</em>', '<strong>', '</strong>', '<code>', '</code>', '<p>', '</p>', '<', '>', '<a href="[[x]]">'];
    for (let round = 0; round < 2000; round++) {
      const text = Array.from({ length: next() % 24 }, () => plain[next() % plain.length]).join('');
      expect(findWikiLinks(text), JSON.stringify(text)).toEqual(byPattern(text));
      const html = Array.from({ length: next() % 24 }, () => tagged[next() % tagged.length]).join('');
      expect(findWikiLinks(html), JSON.stringify(html)).toEqual(byRescan(html));
    }
  });

  it.each([
    ['**Bold**', '<strong>Bold</strong>', '/wiki/bold'],
    ['*Soft* words', '<em>Soft</em> words', '/wiki/soft-words'],
    ['`code`', '<code>code</code>', '/wiki/code'],
    ['Target|the **best** one', 'the <strong>best</strong> one', '/wiki/target'],
  ])('a link with marks inside, [[%s]], becomes an anchor that keeps them', (inside, shown, href) => {
    const html = parseWikiLinks(renderMarkdown(`See [[${inside}]].`));
    expect(html).toBe(`<p>See <a href="${href}" class="wiki-link wiki-link-missing" title="This page does not exist yet">${shown}</a>.</p>`);
  });

  it('never writes an anchor across tags that do not nest in it', () => {
    // The emphasis opens inside the brackets and closes after them.
    expect(parseWikiLinks(renderMarkdown('[[a *b]] c*'))).toBe('<p>[[a <em>b]] c</em></p>');
    // A later "[[" whose marks balance is the link.
    expect(parseWikiLinks('<p>[[x <em>y [[Z]]</em></p>')).toBe(
      '<p>[[x <em>y <a href="/wiki/z" class="wiki-link wiki-link-missing" title="This page does not exist yet">Z</a></em></p>',
    );
    // A link never spans paragraphs or other elements.
    expect(parseWikiLinks(renderMarkdown('[[One\n\nTwo]]'))).toBe('<p>[[One</p>\n<p>Two]]</p>');
  });

  it.each(['[[Harbour]] ', '[[x]'])('looks for the next tag of a long paragraph of %j once, not once per link', (unit) => {
    const paragraph = `<p>${unit.repeat(4096)}</p>`;
    const indexOf = vi.spyOn(String.prototype, 'indexOf');
    const links = findWikiLinks(paragraph);
    const tagSearches = indexOf.mock.calls.filter((c) => c[0] === '<').length;
    indexOf.mockRestore();
    expect(links).toHaveLength(unit === '[[x]' ? 0 : 4096);
    expect(tagSearches).toBeLessThanOrEqual(2);
  });

  it('stays linear on a page of brackets that never close', () => {
    for (const text of ['[['.repeat(128 * 1024), '[[a'.repeat(90 * 1024), `${'[[<em>'.repeat(40 * 1024)}]]`]) {
      const started = performance.now();
      parseWikiLinks(text);
      // The pattern took seconds on a fifth of this; the pass takes milliseconds.
      expect(performance.now() - started).toBeLessThan(1_000);
    }
  });
});
