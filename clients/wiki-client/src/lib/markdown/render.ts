// The wiki's markdown renderer: block rules decided line by line, inline rules
// inside each block. All author text leaves here escaped; the only markup is
// what the rules produce.

import { attributeValue, escapeHtml } from './html.ts';
import { renderInline } from './inline.ts';
import { IntList, TextBuilder } from './buffers.ts';

/** The characters of `\s`, tested without building one-character strings. */
function isWhiteSpaceCode(c: number): boolean {
  if (c <= 0x20) return c === 0x20 || (c >= 0x09 && c <= 0x0d);
  if (c < 0xa0) return false;
  return (
    c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 ||
    c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff
  );
}
const isWhiteSpace = (ch: string | undefined): boolean => ch !== undefined && isWhiteSpaceCode(ch.charCodeAt(0));
const isDigit = (ch: string | undefined): boolean => ch !== undefined && ch >= '0' && ch <= '9';

// A line is read from an offset, so that a quote's inner lines are the same
// strings read further on: nesting costs no copies.

function skipWhiteSpace(s: string, i: number): number {
  while (i < s.length && isWhiteSpaceCode(s.charCodeAt(i))) i++;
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

// Fields of one level, in the flat frame list.
const FIRST = 0;
const END = 1;
const NEXT = 2;
const BLOCKS = 3;
const BASE = 4;
const FIELDS = 5;

/**
 * The levels of quotes being read, innermost last. Each level is a run of
 * lines [first, end) read from its own per-line offsets; the levels live in
 * flat integer arrays, so that a thousand-fold nesting allocates no objects.
 */
class Levels {
  private readonly frames = new IntList();
  private readonly offsets = new IntList();
  private top = -FIELDS;

  get depth(): number {
    return this.top / FIELDS + 1;
  }

  /** Opens a level over the lines from `first`; `offset` adds one line at a time. */
  open(first: number): void {
    this.top += FIELDS;
    this.frames.length = this.top;
    const base = this.offsets.length;
    this.frames.push(first); // FIRST
    this.frames.push(first); // END
    this.frames.push(first); // NEXT
    this.frames.push(0); // BLOCKS
    this.frames.push(base); // BASE
  }

  offset(value: number): void {
    this.offsets.push(value);
    this.frames.data[this.top + END]++;
  }

  close(): void {
    this.offsets.length = this.frames.data[this.top + BASE];
    this.top -= FIELDS;
  }

  at(line: number): number {
    const frame = this.frames.data;
    return this.offsets.data[frame[this.top + BASE] + line - frame[this.top + FIRST]];
  }

  get lineEnd(): number {
    return this.frames.data[this.top + END];
  }

  get nextLine(): number {
    return this.frames.data[this.top + NEXT];
  }

  set nextLine(line: number) {
    this.frames.data[this.top + NEXT] = line;
  }

  /** Counts a block of the current level; true when one came before it. */
  followsBlock(): boolean {
    return this.frames.data[this.top + BLOCKS]++ > 0;
  }
}

/**
 * The HTML of a page, revision or comment. Never fails and stays linear in
 * the text: quotes nest through an explicit stack rather than recursion, so
 * a line of thousands of ">" renders like any other.
 */
export function renderMarkdown(markdown: string): string {
  const out = new TextBuilder();
  const lines = markdown.split('\n');
  const levels = new Levels();
  const quoted = new IntList();
  levels.open(0);
  for (let k = 0; k < lines.length; k++) levels.offset(0);
  const block = (html: string): void => {
    if (levels.followsBlock()) out.add('\n');
    out.add(html);
  };
  const text = (k: number): string => lines[k].slice(levels.at(k));

  while (levels.depth > 0) {
    const end = levels.lineEnd;
    let i = levels.nextLine;
    if (i >= end) {
      levels.close();
      if (levels.depth > 0) out.add('</blockquote>');
      continue;
    }
    const s = lines[i];
    const from = levels.at(i);

    const fence = fenceAt(s, from);
    if (fence) {
      const code: string[] = [];
      for (i++; i < end && runLength(lines[i], levels.at(i), fence.ch, fence.width) < fence.width; i++) code.push(text(i));
      levels.nextLine = i + 1;
      const language = fence.language ? ` class="language-${attributeValue(fence.language)}"` : '';
      block(`<pre><code${language}>${escapeHtml(code.join('\n'))}</code></pre>`);
      continue;
    }
    if (isRule(s, from)) {
      levels.nextLine = i + 1;
      block('<hr />');
      continue;
    }
    const heading = headingAt(s, from);
    if (heading) {
      levels.nextLine = i + 1;
      const { level, text: title } = heading;
      block(`<h${level} id="${headingId(title)}">${renderInline(title)}</h${level}>`);
      continue;
    }
    if (s[from] === '>') {
      let last = i;
      while (last < end && lines[last][levels.at(last)] === '>') last++;
      levels.nextLine = last;
      block('<blockquote>');
      // Read the quoted lines' offsets before the new level hides this one's.
      quoted.length = 0;
      for (let k = i; k < last; k++) {
        const after = levels.at(k) + 1;
        quoted.push(isWhiteSpaceCode(lines[k].charCodeAt(after)) ? after + 1 : after);
      }
      levels.open(i);
      for (let k = 0; k < quoted.length; k++) levels.offset(quoted.data[k]);
      continue;
    }
    if (isTableLine(s, from)) {
      const rows: string[] = [];
      for (; i < end && isTableLine(lines[i], levels.at(i)); i++) rows.push(text(i));
      levels.nextLine = i;
      block(renderTable(rows));
      continue;
    }
    const bullet = bulletItemStart(s, from) >= 0;
    if (bullet || numberedItemStart(s, from) >= 0) {
      const itemStart = bullet ? bulletItemStart : numberedItemStart;
      let items = '';
      for (let start: number; i < end && (start = itemStart(lines[i], levels.at(i))) >= 0; i++) {
        items += `<li>${renderInline(lines[i].slice(start))}</li>\n`;
      }
      levels.nextLine = i;
      const tag = bullet ? 'ul' : 'ol';
      block(`<${tag}>\n${items}</${tag}>`);
      continue;
    }
    if (isBlank(s, from)) {
      levels.nextLine = i + 1;
      continue;
    }
    const paragraphLines = [text(i)];
    for (i++; i < end && !isBlank(lines[i], levels.at(i)) && !startsBlock(lines[i], levels.at(i)); i++) {
      paragraphLines.push(text(i));
    }
    levels.nextLine = i;
    block(paragraph(paragraphLines.join('\n')));
  }
  return out.toString();
}
