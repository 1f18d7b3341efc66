import { describe, expect, it } from 'vitest';

import { renderMarkdown } from './render.ts';
import { sanitizeRenderedHtml } from './sanitize.ts';
import { HOSTILE, PATHOLOGICAL, randomHostileDocument, seededRandom } from './testing/corpus.ts';

const MEDIA = /^(?:korv:|sha256:)?[0-9a-f]{64}$/i;
const anything = (): boolean => true;

function webUrl(value: string): boolean {
  // What the browser would open, read by the platform's URL parser; a value
  // it cannot parse opens nothing.
  if (!URL.canParse(value, 'https://base.invalid/')) return true;
  const url = new URL(value, 'https://base.invalid/');
  return url.protocol === 'https:' || url.protocol === 'http:';
}

function* elements(html: string): Generator<Element> {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_ELEMENT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) yield node as Element;
}

/** The renderer's whole vocabulary: elements, their attributes and values. */
const RENDERER: Record<string, Record<string, (value: string) => boolean>> = {
  ...Object.fromEntries(['h1', 'h2', 'h3', 'h4', 'h5', 'h6'].map((h) => [h, { id: (v: string) => /^[a-z0-9_-]*$/.test(v) }])),
  ...Object.fromEntries(['p', 'pre', 'blockquote', 'ul', 'ol', 'li', 'hr', 'table', 'thead', 'tbody', 'tr', 'strong', 'em'].map((t) => [t, {}])),
  code: { class: (v) => v.startsWith('language-') },
  th: { style: (v) => /^text-align: (left|center|right)$/.test(v) },
  td: { style: (v) => /^text-align: (left|center|right)$/.test(v) },
  a: { href: webUrl },
  img: { src: (v) => MEDIA.test(v) || webUrl(v), alt: anything },
};

/** Everything in the parsed HTML that the vocabulary does not allow. */
function foreignMarkup(html: string, vocabulary = RENDERER): string[] {
  const found: string[] = [];
  for (const element of elements(html)) {
    const tag = element.localName;
    const allowed = vocabulary[tag];
    if (!allowed) {
      found.push(`<${tag}>`);
      continue;
    }
    for (const name of element.getAttributeNames()) {
      const value = element.getAttribute(name)!;
      if (!allowed[name]?.(value)) found.push(`<${tag} ${name}="${value}">`);
    }
  }
  return found;
}

// A plain stand-in for the wiki-link pass that runs over the renderer's
// output: it rewrites every "[[...]]" in the HTML text into an anchor with
// attributes of its own, as the page view's pass does.
function linkPass(html: string): string {
  return html.replace(/\[\[([^\]]+)\]\]/g, (_, inside: string) => {
    return `<a href="/wiki/${encodeURIComponent(inside)}" class="wiki-link wiki-link-missing">${inside}</a>`;
  });
}

const WITH_LINKS = { ...RENDERER, a: { ...RENDERER.a, class: (v: string) => v === 'wiki-link wiki-link-missing' } };

const randomDocuments = (() => {
  const random = seededRandom(39);
  return Array.from({ length: 3000 }, () => randomHostileDocument(random));
})();

describe('hostile markdown', () => {
  it('renders the hostile corpus with only the renderer\'s elements, attributes and schemes', () => {
    for (const markdown of [...HOSTILE, ...randomDocuments]) {
      const html = renderMarkdown(markdown);
      expect({ markdown, foreign: foreignMarkup(html) }).toEqual({ markdown, foreign: [] });
    }
  });

  it('leaves no opening for the wiki-link pass to write into an attribute', () => {
    for (const markdown of [...HOSTILE, ...randomDocuments]) {
      const html = linkPass(renderMarkdown(markdown));
      expect({ markdown, foreign: foreignMarkup(html, WITH_LINKS) }).toEqual({ markdown, foreign: [] });
    }
  });

  it('renders every 200 KB pathological input to the renderer\'s markup', { timeout: 120_000 }, () => {
    for (const [name, markdown] of Object.entries(PATHOLOGICAL)) {
      const html = renderMarkdown(markdown);
      expect(html.length, name).toBeGreaterThan(0);
      // 200,000 nested quotes are balanced, not parsed: a browser flattens them past its depth limit.
      if (name === 'quote markers on one line') {
        expect(html).toBe(`${'<blockquote>'.repeat(markdown.length)}${'</blockquote>'.repeat(markdown.length)}`);
        continue;
      }
      expect({ name, foreign: foreignMarkup(html) }).toEqual({ name, foreign: [] });
    }
  });

  it('keeps 500 levels of quotes as 500 nested quotes', () => {
    const html = renderMarkdown(`${'> '.repeat(500)}deep`);
    const { body } = new DOMParser().parseFromString(html, 'text/html');
    let depth = 0;
    for (let node: Element | null = body.firstElementChild; node?.localName === 'blockquote'; node = node.firstElementChild) depth++;
    expect(depth).toBe(500);
    expect(body.querySelector('p')!.textContent).toBe('deep');
  });
});

describe('sanitizer', () => {
  const normalized = (html: string): string => new DOMParser().parseFromString(html, 'text/html').body.innerHTML;

  // The sanitizer's guard against markup that an XML reading would end early
  // drops an attribute holding "]>" or "-->" (a fence language or a target
  // can); the rest stays.
  const withoutXmlBreakouts = (html: string): string => {
    const doc = new DOMParser().parseFromString(html, 'text/html');
    const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_ELEMENT);
    for (let node = walker.nextNode() as Element | null; node; node = walker.nextNode() as Element | null) {
      for (const name of node.getAttributeNames()) if (/(--!?|])>/.test(node.getAttribute(name)!)) node.removeAttribute(name);
    }
    return doc.body.innerHTML;
  };

  it('keeps everything the renderer writes', () => {
    const pages = [
      '# Images\n## Title & Links\n\n**b** *i* `c` [l](/x) [h](https://e.test/?a=1) ![m](korv:' + 'ab'.repeat(32) + ') ![p](/p.png)',
      '> - item\n> 1. one\n\n---\n\n```ts\nx\n```\n\n| a | b | c |\n|:-|:-:|-:|\n| 1 | 2 | 3 |',
      ...HOSTILE,
      ...randomDocuments.slice(0, 500),
    ];
    for (const markdown of pages) {
      const html = renderMarkdown(markdown);
      expect({ markdown, html: normalized(sanitizeRenderedHtml(html)) }).toEqual({ markdown, html: withoutXmlBreakouts(html) });
    }
  });

  it('keeps what the wiki-link and media passes add', () => {
    const html =
      '<p><a href="/wiki/x" class="wiki-link wiki-link-missing" title="This page does not exist yet">x</a> ' +
      `<img data-korv="${'AB'.repeat(32)}" alt="m"></p>`;
    expect(normalized(sanitizeRenderedHtml(html))).toBe(normalized(html));
  });

  it.each([
    ['<a href="javascript:alert(1)" onclick="x()">a</a>', '<a>a</a>'],
    ['<a href="java&#9;script:alert(1)">a</a>', '<a>a</a>'],
    ['<img src="x" onerror="alert(1)">', '<img src="x">'],
    ['<img src="data:image/png;base64,AAAA" alt="d">', '<img alt="d">'],
    ['<p>a<script>alert(1)</script><iframe src="/x"></iframe>b</p>', '<p>ab</p>'],
    ['<h1 id="x y" class="c">t</h1><h2 id="ok">u</h2>', '<h1>t</h1><h2 id="ok">u</h2>'],
    ['<td style="color: red">c</td>', 'c'],
    ['<table><tbody><tr><td style="background: url(x)">c</td></tr></tbody></table>', '<table><tbody><tr><td>c</td></tr></tbody></table>'],
    ['<code class="x" onclick="y">c</code>', '<code>c</code>'],
    ['<a class="evil" title="t" href="/x">a</a>', '<a title="t" href="/x">a</a>'],
    ['<img data-korv="123" data-other="1" alt="a">', '<img alt="a">'],
    ['<div><span style="x">t</span></div>', 't'],
  ])('strips foreign markup from %s', (html, kept) => {
    expect(normalized(sanitizeRenderedHtml(html))).toBe(normalized(kept));
  });
});
