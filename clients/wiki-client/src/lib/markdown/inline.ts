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

interface Token {
  html: string;
  /** A line feed inside the token stops bold and italic as one outside does. */
  lf: boolean;
}

/** Text with tokens: each token stands in `s` as one placeholder character. */
interface Run {
  s: string;
  /** Token positions, ascending, and the tokens found there. */
  at: number[];
  tokens: Token[];
}

// Any character serves: only positions listed in `at` are tokens, and the
// character matches none of the delimiters, so an author's own copy of it is
// plain text.
const PLACEHOLDER = '\u0000';

class RunBuilder {
  private readonly parts: string[] = [];
  private length = 0;
  private readonly at: number[] = [];
  private readonly tokens: Token[] = [];
  private next = 0;

  constructor(private readonly source: Run) {}

  /** Copies source symbols [from, to), tokens included. Calls go left to right. */
  copy(from: number, to: number): void {
    if (to <= from) return;
    this.parts.push(this.source.s.slice(from, to));
    const { at, tokens } = this.source;
    while (this.next < at.length && at[this.next] < from) this.next++;
    for (; this.next < at.length && at[this.next] < to; this.next++) {
      this.at.push(this.length + at[this.next] - from);
      this.tokens.push(tokens[this.next]);
    }
    this.length += to - from;
  }

  token(token: Token): void {
    this.parts.push(PLACEHOLDER);
    this.at.push(this.length);
    this.tokens.push(token);
    this.length += 1;
  }

  build(): Run {
    return { s: this.parts.join(''), at: this.at, tokens: this.tokens };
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
function forwardPosition(positions: readonly number[]): (x: number) => number {
  let i = 0;
  let last = 0;
  return (x) => {
    if (x < last) i = 0;
    last = x;
    while (i < positions.length && positions[i] < x) i++;
    return i < positions.length ? positions[i] : Infinity;
  };
}

function codeSpans(text: string): Run {
  const builder = new RunBuilder({ s: text, at: [], tokens: [] });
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
    builder.token({ html: `<code>${escapeHtml(code)}</code>`, lf: code.includes('\n') });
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
function bracketed(run: Run, image: boolean): Run {
  const { s } = run;
  const opener = image ? '![' : '[';
  if (!s.includes(opener)) return run;
  const builder = new RunBuilder(run);
  const nextBracket = forwardSearch(s, ']');
  const nextParen = forwardSearch(s, ')');
  const tokenInText = forwardPosition(run.at);
  const tokenInTarget = forwardPosition(run.at);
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
      builder.token({ html: `<img${src} alt="${attributeValue(alt)}" />`, lf: lf || alt.includes('\n') });
    } else {
      builder.token(allowed ? { html: `<a href="${attributeValue(target)}">`, lf } : ANCHOR_WITHOUT_TARGET);
      builder.copy(textStart, textEnd);
      builder.token(ANCHOR_END);
    }
    from = i = targetEnd + 1;
  }
  builder.copy(from, s.length);
  return builder.build();
}

interface Tag {
  open: Token;
  close: Token;
}

const tag = (name: string): Tag => ({ open: { html: `<${name}>`, lf: false }, close: { html: `</${name}>`, lf: false } });
const STRONG = tag('strong');
const EM = tag('em');
const ANCHOR_WITHOUT_TARGET: Token = { html: '<a>', lf: false };
const ANCHOR_END: Token = { html: '</a>', lf: false };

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
function emphasis(run: Run, delimiter: string, tag: Tag, wordBounded: boolean): Run {
  const { s } = run;
  if (!s.includes(delimiter)) return run;
  const width = delimiter.length;
  const builder = new RunBuilder(run);
  const nextDelimiter = forwardSearch(s, delimiter);
  const nextLineFeed = forwardSearch(s, '\n');
  const nextLfToken = forwardPosition(run.at.filter((_, k) => run.tokens[k].lf));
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

function toHtml(run: Run): string {
  const out: string[] = [];
  let from = 0;
  run.at.forEach((position, k) => {
    if (position > from) out.push(escapeHtml(run.s.slice(from, position)));
    out.push(run.tokens[k].html);
    from = position + 1;
  });
  out.push(escapeHtml(run.s.slice(from)));
  return out.join('');
}

/** The inline rendering of one block's text. */
export function renderInline(text: string): string {
  let run: Run = text.includes('`') ? codeSpans(text) : { s: text, at: [], tokens: [] };
  run = bracketed(run, true);
  run = bracketed(run, false);
  run = emphasis(run, '**', STRONG, false);
  run = emphasis(run, '__', STRONG, false);
  run = emphasis(run, '*', EM, false);
  run = emphasis(run, '_', EM, true);
  return toHtml(run);
}
