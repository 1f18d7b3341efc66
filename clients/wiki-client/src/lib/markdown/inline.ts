// Inline rules: code spans, images, links, bold, italic, in that order.
//
// Each rule is one left-to-right pass over the text, as a global substitution
// would be, but the markup a rule produces is set aside as a token: a later
// rule sees a token as one opaque symbol and never looks inside it. So no
// asterisk in a link target becomes emphasis, and no target or alt text can
// hold a produced tag (a link whose target is an image is no link). Every
// pass finds its closing delimiters through forward-only searches, which keeps
// runs of unmatched "[", "![", "`" or "**" linear.

import { attributeValue, escapeHtml, isAllowedTarget } from './html.ts';
import { IntList, TextBuilder } from './buffers.ts';

interface Token {
  html: string;
  /** A line feed inside the token stops bold and italic as one outside does. */
  lf: boolean;
}

// Token ids: the fixed tags first, then the tokens that carry author text.
const FIXED: readonly Token[] = ['<strong>', '</strong>', '<em>', '</em>', '<a>', '</a>'].map((html) => ({ html, lf: false }));
const [STRONG_OPEN, STRONG_CLOSE, EM_OPEN, EM_CLOSE, ANCHOR_WITHOUT_TARGET, ANCHOR_END] = FIXED.map((_, id) => id);

/** The tokens of one inline rendering. */
class TokenTable {
  private readonly own: Token[] = [];

  add(token: Token): number {
    this.own.push(token);
    return FIXED.length + this.own.length - 1;
  }

  get(id: number): Token {
    return id < FIXED.length ? FIXED[id] : this.own[id - FIXED.length];
  }
}

/** Text with tokens: each token stands in `s` as one placeholder character. */
interface Run {
  s: string;
  /** Token positions, ascending, and the ids of the tokens found there. */
  at: IntList;
  ids: IntList;
}

// Any character serves: only positions listed in `at` are tokens, and the
// character matches none of the delimiters, so an author's own copy of it is
// plain text.
const PLACEHOLDER = '\u0000';

const plainRun = (s: string): Run => ({ s, at: new IntList(), ids: new IntList() });

class RunBuilder {
  private readonly s = new TextBuilder();
  private readonly at = new IntList();
  private readonly ids = new IntList();
  private next = 0;

  constructor(private readonly source: Run) {}

  /** Copies source symbols [from, to), tokens included. Calls go left to right. */
  copy(from: number, to: number): void {
    if (to <= from) return;
    const base = this.s.length - from;
    this.s.add(this.source.s.slice(from, to));
    const at = this.source.at.data;
    const ids = this.source.ids.data;
    const count = this.source.at.length;
    while (this.next < count && at[this.next] < from) this.next++;
    for (; this.next < count && at[this.next] < to; this.next++) {
      this.at.push(base + at[this.next]);
      this.ids.push(ids[this.next]);
    }
  }

  token(id: number): void {
    this.at.push(this.s.length);
    this.ids.push(id);
    this.s.add(PLACEHOLDER);
  }

  build(): Run {
    return { s: this.s.toString(), at: this.at, ids: this.ids };
  }
}

/** First index >= x of `needle`, for non-decreasing x (else it searches afresh). */
function forwardSearch(s: string, needle: string): (x: number) => number {
  let found = -2;
  let last = 0;
  return (x) => {
    if (x < last || found === -2 || (found !== -1 && found < x)) found = s.indexOf(needle, x);
    last = x;
    return found;
  };
}

/** First position >= x in an ascending list (Infinity when none), for non-decreasing x. */
function forwardPosition(positions: ArrayLike<number>): (x: number) => number {
  let i = 0;
  let last = 0;
  return (x) => {
    if (x < last) i = 0;
    last = x;
    while (i < positions.length && positions[i] < x) i++;
    return i < positions.length ? positions[i] : Infinity;
  };
}

const positionsOf = (run: Run): Int32Array => run.at.data.subarray(0, run.at.length);

function codeSpans(text: string, table: TokenTable): Run {
  const builder = new RunBuilder(plainRun(text));
  let from = 0;
  let i = 0;
  for (;;) {
    const open = text.indexOf('`', i);
    if (open < 0 || open + 1 >= text.length) break;
    if (text[open + 1] === '`') {
      i = open + 1;
      continue;
    }
    const close = text.indexOf('`', open + 2);
    if (close < 0) break;
    const code = text.slice(open + 1, close);
    builder.copy(from, open);
    builder.token(table.add({ html: `<code>${escapeHtml(code)}</code>`, lf: code.includes('\n') }));
    from = i = close + 1;
  }
  builder.copy(from, text.length);
  return builder.build();
}

/**
 * Images and links: `opener`, a text up to the first "]", "(", a target of
 * plain characters up to the first ")", ")". Link texts may hold tokens;
 * alt texts and targets may not.
 */
function bracketed(run: Run, table: TokenTable, image: boolean): Run {
  const { s } = run;
  const opener = image ? '![' : '[';
  if (!s.includes(opener)) return run;
  const builder = new RunBuilder(run);
  const nextBracket = forwardSearch(s, ']');
  const nextParen = forwardSearch(s, ')');
  const tokenInText = forwardPosition(positionsOf(run));
  const tokenInTarget = forwardPosition(positionsOf(run));
  let from = 0;
  let i = 0;
  for (;;) {
    const open = s.indexOf(opener, i);
    if (open < 0) break;
    i = open + 1;
    const textStart = open + opener.length;
    const textEnd = nextBracket(textStart);
    if (textEnd < 0) break;
    if (s[textEnd + 1] !== '(') continue;
    if (image ? tokenInText(textStart) < textEnd : textEnd === textStart) continue;
    const targetStart = textEnd + 2;
    const targetEnd = nextParen(targetStart);
    if (targetEnd < 0) break;
    if (targetEnd === targetStart || tokenInTarget(targetStart) < targetEnd) continue;
    const target = s.slice(targetStart, targetEnd);
    const lf = target.includes('\n');
    const allowed = isAllowedTarget(target, image);
    builder.copy(from, open);
    if (image) {
      const alt = s.slice(textStart, textEnd);
      const src = allowed ? ` src="${attributeValue(target)}"` : '';
      builder.token(table.add({ html: `<img${src} alt="${attributeValue(alt)}" />`, lf: lf || alt.includes('\n') }));
    } else {
      builder.token(allowed ? table.add({ html: `<a href="${attributeValue(target)}">`, lf }) : ANCHOR_WITHOUT_TARGET);
      builder.copy(textStart, textEnd);
      builder.token(ANCHOR_END);
    }
    from = i = targetEnd + 1;
  }
  builder.copy(from, s.length);
  return builder.build();
}

interface Tag {
  open: number;
  close: number;
}

const STRONG: Tag = { open: STRONG_OPEN, close: STRONG_CLOSE };
const EM: Tag = { open: EM_OPEN, close: EM_CLOSE };

const WORD = /[\p{L}\p{Nd}_]/u;

function isWordBefore(s: string, i: number): boolean {
  if (i <= 0) return false;
  const low = s.charCodeAt(i - 1);
  const start = low >= 0xdc00 && low <= 0xdfff && i >= 2 ? i - 2 : i - 1;
  return WORD.test(String.fromCodePoint(s.codePointAt(start)!));
}

function isWordAt(s: string, i: number): boolean {
  return i < s.length && WORD.test(String.fromCodePoint(s.codePointAt(i)!));
}

/**
 * Bold or italic with `delimiter`: the shortest run of at least one symbol
 * that crosses no line feed. With `wordBounded`, the opening delimiter must
 * not follow a word character and the closing one must not precede one.
 */
function emphasis(run: Run, table: TokenTable, delimiter: string, tag: Tag, wordBounded: boolean): Run {
  const { s } = run;
  if (!s.includes(delimiter)) return run;
  const width = delimiter.length;
  const builder = new RunBuilder(run);
  const nextDelimiter = forwardSearch(s, delimiter);
  const nextLineFeed = forwardSearch(s, '\n');
  const nextLfToken = forwardPosition(positionsOf(run).filter((_, k) => table.get(run.ids.data[k]).lf));
  let closer = -2;
  const nextCloser = (x: number): number => {
    if (closer === -1 || (closer >= x && closer !== -2)) return closer;
    let e = nextDelimiter(x);
    while (e >= 0 && wordBounded && isWordAt(s, e + width)) e = nextDelimiter(e + 1);
    closer = e;
    return e;
  };
  let from = 0;
  let i = 0;
  for (;;) {
    const open = s.indexOf(delimiter, i);
    if (open < 0) break;
    i = open + 1;
    if (wordBounded && isWordBefore(s, open)) continue;
    const contentStart = open + width;
    const close = nextCloser(contentStart + 1);
    if (close < 0) break;
    const lineFeed = nextLineFeed(contentStart);
    if ((lineFeed >= 0 && lineFeed < close) || nextLfToken(contentStart) < close) continue;
    builder.copy(from, open);
    builder.token(tag.open);
    builder.copy(contentStart, close);
    builder.token(tag.close);
    from = i = close + width;
  }
  builder.copy(from, s.length);
  return builder.build();
}

function toHtml(run: Run, table: TokenTable): string {
  if (run.at.length === 0) return escapeHtml(run.s);
  const html = new TextBuilder();
  let from = 0;
  const { s } = run;
  for (let k = 0; k < run.at.length; k++) {
    const position = run.at.data[k];
    if (position > from) html.add(escapeHtml(s.slice(from, position)));
    html.add(table.get(run.ids.data[k]).html);
    from = position + 1;
  }
  if (from < s.length) html.add(escapeHtml(s.slice(from)));
  return html.toString();
}

/** The inline rendering of one block's text. */
export function renderInline(text: string): string {
  const table = new TokenTable();
  let run = text.includes('`') ? codeSpans(text, table) : plainRun(text);
  run = bracketed(run, table, true);
  run = bracketed(run, table, false);
  run = emphasis(run, table, '**', STRONG, false);
  run = emphasis(run, table, '__', STRONG, false);
  run = emphasis(run, table, '*', EM, false);
  run = emphasis(run, table, '_', EM, true);
  return toHtml(run, table);
}
