// The wiki's markdown renderer: block rules decided line by line, inline rules
// inside each block. All author text leaves here escaped; the only markup is
// what the rules produce.

import { attributeValue, escapeHtml } from './html.ts';
import { renderInline } from './inline.ts';

const WHITE_SPACE = /\s/;
const isWhiteSpace = (ch: string | undefined): boolean => ch !== undefined && WHITE_SPACE.test(ch);
const isDigit = (ch: string | undefined): boolean => ch !== undefined && ch >= '0' && ch <= '9';

// A line is read from an offset, so that a quote's inner lines are the same
// strings read further on: nesting costs no copies.

function skipWhiteSpace(s: string, i: number): number {
  while (i < s.length && isWhiteSpace(s[i])) i++;
  return i;
}

function isBlank(s: string, at: number): boolean {
  return skipWhiteSpace(s, at) === s.length;
}

function runLength(s: string, at: number, ch: string, limit = Infinity): number {
  let n = 0;
  while (n < limit && s[at + n] === ch) n++;
  return n;
}

interface Fence {
  ch: string;
  width: number;
  language: string;
}

function fenceAt(s: string, at: number): Fence | null {
  const ch = s[at];
  if (ch !== '`' && ch !== '~') return null;
  const width = runLength(s, at, ch);
  return width >= 3 ? { ch, width, language: s.slice(at + width).trim() } : null;
}

function isRule(s: string, at: number): boolean {
  let i = at;
  while (i - at < 3 && isWhiteSpace(s[i])) i++;
  const ch = s[i];
  if (ch !== '-' && ch !== '*' && ch !== '_') return false;
  let count = 0;
  for (; i < s.length; i++) {
    if (s[i] === ch) count++;
    else if (!isWhiteSpace(s[i])) return false;
  }
  return count >= 3;
}

const LINE_TERMINATOR = /[\r\u2028\u2029]/;

interface Heading {
  level: number;
  text: string;
}

function headingAt(s: string, at: number): Heading | null {
  const level = runLength(s, at, '#', 7);
  if (level < 1 || level > 6) return null;
  const rest = at + level;
  if (!isWhiteSpace(s[rest])) return null;
  // The white space before the text is as long as it can be while leaving a
  // text of at least one character with no line terminator in it.
  const textStart = skipWhiteSpace(s, rest);
  if (textStart < s.length) {
    const text = s.slice(textStart);
    return LINE_TERMINATOR.test(text) ? null : { level, text };
  }
  const last = s[s.length - 1];
  return s.length - rest >= 2 && !LINE_TERMINATOR.test(last) ? { level, text: last } : null;
}

function isTableLine(s: string, at: number): boolean {
  return s[at] === '|' && s.indexOf('|', at + 2) >= 0;
}

/** Where an unordered item's text starts, or -1. */
function bulletItemStart(s: string, at: number): number {
  const i = skipWhiteSpace(s, at);
  const ch = s[i];
  if ((ch !== '-' && ch !== '*' && ch !== '+') || !isWhiteSpace(s[i + 1])) return -1;
  return skipWhiteSpace(s, i + 1);
}

/** Where an ordered item's text starts, or -1. */
function numberedItemStart(s: string, at: number): number {
  let i = skipWhiteSpace(s, at);
  const digits = i;
  while (isDigit(s[i])) i++;
  if (i === digits || s[i] !== '.' || !isWhiteSpace(s[i + 1])) return -1;
  return skipWhiteSpace(s, i + 1);
}

function startsBlock(s: string, at: number): boolean {
  return (
    fenceAt(s, at) !== null ||
    isRule(s, at) ||
    headingAt(s, at) !== null ||
    s[at] === '>' ||
    isTableLine(s, at) ||
    bulletItemStart(s, at) >= 0 ||
    numberedItemStart(s, at) >= 0
  );
}

function headingId(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9_\s-]/g, '')
    .replace(/\s+/g, '-');
}

const paragraph = (text: string): string => `<p>${renderInline(text)}</p>`;

function tableCells(row: string): string[] {
  const inner = row.endsWith('|') && row.length > 1 ? row.slice(1, -1) : row.slice(1);
  return inner.split('|').map((cell) => cell.trim());
}

const SEPARATOR_CELL = /^:?-+:?$/;

function alignment(cell: string | undefined): string {
  if (cell === undefined) return 'left';
  if (cell.startsWith(':') && cell.endsWith(':')) return 'center';
  return cell.endsWith(':') ? 'right' : 'left';
}

function renderTable(rows: string[]): string {
  const fallback = (): string => rows.map(paragraph).join('\n');
  if (rows.length < 2) return fallback();
  const header = tableCells(rows[0]);
  const separator = tableCells(rows[1]);
  if (!separator.every((cell) => SEPARATOR_CELL.test(cell))) return fallback();
  const styles = header.map((_, i) => ` style="text-align: ${alignment(separator[i])}"`);
  const row = (cells: readonly string[], tag: string): string =>
    `<tr>${cells.map((cell, i) => `<${tag}${styles[i]}>${renderInline(cell)}</${tag}>`).join('')}</tr>`;
  // Short rows are filled up to the header's width, but never with more empty
  // cells than the table has characters: a wide header over many one-cell
  // rows would otherwise make the output grow with their product.
  let fillBudget = rows.reduce((sum, line) => sum + line.length + 1, 0);
  const body = rows.slice(2).map((line) => {
    const cells = tableCells(line).slice(0, header.length);
    const missing = header.length - cells.length;
    if (missing > 0 && missing <= fillBudget) {
      fillBudget -= missing;
      for (let i = 0; i < missing; i++) cells.push('');
    }
    return `${row(cells, 'td')}\n`;
  });
  return `<table>\n<thead>\n${row(header, 'th')}\n</thead>\n<tbody>\n${body.join('')}</tbody>\n</table>`;
}

/** A run of lines [first, end) read from per-line offsets (a quote's level). */
interface Frame {
  first: number;
  end: number;
  offsets: number[];
  next: number;
  blocks: number;
}

/**
 * The HTML of a page, revision or comment. Never fails and stays linear in
 * the text: quotes nest through an explicit stack rather than recursion, so
 * a line of thousands of ">" renders like any other.
 */
export function renderMarkdown(markdown: string): string {
  const out: string[] = [];
  const lines = markdown.split('\n');
  const stack: Frame[] = [
    { first: 0, end: lines.length, offsets: new Array<number>(lines.length).fill(0), next: 0, blocks: 0 },
  ];
  const block = (frame: Frame, html: string): void => {
    if (frame.blocks++ > 0) out.push('\n');
    out.push(html);
  };

  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    const { first, end, offsets } = frame;
    const at = (k: number): number => offsets[k - first];
    const text = (k: number): string => lines[k].slice(at(k));
    let i = frame.next;
    if (i >= end) {
      stack.pop();
      if (stack.length > 0) out.push('</blockquote>');
      continue;
    }
    const s = lines[i];
    const from = at(i);

    const fence = fenceAt(s, from);
    if (fence) {
      const code: string[] = [];
      for (i++; i < end && runLength(lines[i], at(i), fence.ch, fence.width) < fence.width; i++) code.push(text(i));
      frame.next = i + 1;
      const language = fence.language ? ` class="language-${attributeValue(fence.language)}"` : '';
      block(frame, `<pre><code${language}>${escapeHtml(code.join('\n'))}</code></pre>`);
      continue;
    }
    if (isRule(s, from)) {
      frame.next = i + 1;
      block(frame, '<hr />');
      continue;
    }
    const heading = headingAt(s, from);
    if (heading) {
      frame.next = i + 1;
      const { level, text: title } = heading;
      block(frame, `<h${level} id="${headingId(title)}">${renderInline(title)}</h${level}>`);
      continue;
    }
    if (s[from] === '>') {
      const inner: Frame = { first: i, end: i, offsets: [], next: i, blocks: 0 };
      for (; i < end && lines[i][at(i)] === '>'; i++) {
        const after = at(i) + 1;
        inner.offsets.push(isWhiteSpace(lines[i][after]) ? after + 1 : after);
      }
      inner.end = frame.next = i;
      block(frame, '<blockquote>');
      stack.push(inner);
      continue;
    }
    if (isTableLine(s, from)) {
      const rows: string[] = [];
      for (; i < end && isTableLine(lines[i], at(i)); i++) rows.push(text(i));
      frame.next = i;
      block(frame, renderTable(rows));
      continue;
    }
    const bullet = bulletItemStart(s, from) >= 0;
    if (bullet || numberedItemStart(s, from) >= 0) {
      const itemStart = bullet ? bulletItemStart : numberedItemStart;
      const items: string[] = [];
      for (let start: number; i < end && (start = itemStart(lines[i], at(i))) >= 0; i++) {
        items.push(`<li>${renderInline(lines[i].slice(start))}</li>\n`);
      }
      frame.next = i;
      const tag = bullet ? 'ul' : 'ol';
      block(frame, `<${tag}>\n${items.join('')}</${tag}>`);
      continue;
    }
    if (isBlank(s, from)) {
      frame.next = i + 1;
      continue;
    }
    const paragraphLines = [text(i)];
    for (i++; i < end && !isBlank(lines[i], at(i)) && !startsBlock(lines[i], at(i)); i++) paragraphLines.push(text(i));
    frame.next = i;
    block(frame, paragraph(paragraphLines.join('\n')));
  }
  return out.join('');
}
