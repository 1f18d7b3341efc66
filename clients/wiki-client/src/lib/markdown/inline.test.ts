import { describe, expect, it } from 'vitest';

import { escapeHtml, isAllowedTarget } from './html.ts';
import { renderInline } from './inline.ts';
import { seededRandom } from './testing/corpus.ts';

// The inline rules written the plain way: escape, then one global regular
// expression substitution per rule, each produced tag set aside behind a
// private-use placeholder (E000/E001 around its number; E002/E003 when the
// tag holds a line feed). Quadratic on long unmatched runs, but a direct
// reading of the rules, which the linear passes must equal.
function referenceInline(text: string): string {
  const tags: string[] = [];
  const aside = (html: string, lf = html.includes('\n')): string => {
    tags.push(html);
    return lf ? `\uE002${tags.length - 1}\uE003` : `\uE000${tags.length - 1}\uE001`;
  };
  const brackets = (value: string): string => value.replace(/\[/g, '&#91;').replace(/]/g, '&#93;');
  const target = (t: string, image: boolean): string | null => (isAllowedTarget(t, image) ? brackets(t) : null);
  let s = escapeHtml(text);
  s = s.replace(/`([^`]+)`/g, (_, code: string) => aside(`<code>${code}</code>`));
  // Escaped text in, so the target test sees the escaped form: the same scheme either way.
  s = s.replace(/!\[([^\]\uE000-\uE003]*)\]\(([^)\uE000-\uE003]+)\)/g, (_, alt: string, t: string) => {
    const src = target(t, true);
    return aside(`<img${src === null ? '' : ` src="${src}"`} alt="${brackets(alt)}" />`);
  });
  s = s.replace(/\[([^\]]+)\]\(([^)\uE000-\uE003]+)\)/g, (_, label: string, t: string) => {
    const href = target(t, false);
    return aside(href === null ? '<a>' : `<a href="${href}">`) + label + aside('</a>');
  });
  const content = '((?:[^\\n\\uE002\\uE003])+?)';
  const wrap = (tag: string) => (_: string, inner: string) => aside(`<${tag}>`) + inner + aside(`</${tag}>`);
  s = s.replace(new RegExp(`\\*\\*${content}\\*\\*`, 'g'), wrap('strong'));
  s = s.replace(new RegExp(`__${content}__`, 'g'), wrap('strong'));
  s = s.replace(new RegExp(`\\*${content}\\*`, 'g'), wrap('em'));
  s = s.replace(new RegExp(`(?<![\\p{L}\\p{Nd}_])_${content}_(?![\\p{L}\\p{Nd}_])`, 'gu'), wrap('em'));
  return s.replace(/[\uE000\uE002](\d+)[\uE001\uE003]/g, (_, n: string) => tags[Number(n)]);
}

const PIECES = [
  'a', 'b', ' ', ' ', '\n', '*', '*', '**', '_', '_', '__', '`', '`', '[', '[', ']', '](', '(', ')', ')', '!', '![',
  '/x', 'http://h', 'javascript:', '"', '&', '<', 'é', '\u{1D400}', '\u0000', '[[', ']]', '#', ':', '\t',
];

describe('inline passes', () => {
  it('equal the plain substitutions on random texts of the rules\' delimiters', () => {
    const random = seededRandom(20261216);
    for (let n = 0; n < 20000; n++) {
      const length = Math.floor(random() * 24);
      let text = '';
      for (let k = 0; k < length; k++) text += PIECES[Math.floor(random() * PIECES.length)];
      const expected = referenceInline(text);
      if (renderInline(text) !== expected) expect({ text, html: renderInline(text) }).toEqual({ text, html: expected });
    }
  });

  it('hold the placeholder character an author typed as plain text', () => {
    expect(renderInline('\u0000[a](b)\u0000`c`\u0000')).toBe('\u0000<a href="b">a</a>\u0000<code>c</code>\u0000');
  });
});
