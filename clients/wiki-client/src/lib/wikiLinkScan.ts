// Where the [[wiki links]] of rendered page HTML stand, found in one pass.
// The pass runs on every keystroke of the editor's preview and over any
// page a namespace holds, so its cost must grow with the text alone: a text
// of nothing but "[[" costs what any text of its length costs.

// The marks the renderer writes for bold, italic and code may stand inside a
// link's brackets ("[[**Bold**]]" arrives as "[[<strong>Bold</strong>]]");
// any other tag ends the text a link can span.
const MARK_NAMES = ['strong', 'em', 'code'] as const;
const MARKS = MARK_NAMES.flatMap((name) => [
  { text: `<${name}>`, closing: false, name },
  { text: `</${name}>`, closing: true, name },
]);

/** The inline mark that stands at `at`, if one does. */
function markAt(html: string, at: number): (typeof MARKS)[number] | undefined {
  return MARKS.find((mark) => html.startsWith(mark.text, at));
}

const LT = 60;
const OPEN = 91;
const CLOSE = 93;

export interface LinkSpan {
  /** The first "[" of the link. */
  start: number;
  /** Just past its "]]". */
  end: number;
}

interface Mark {
  at: number;
  closing: boolean;
  name: string;
}

/**
 * The leftmost of `starts` whose text up to `close` is not empty and whose
 * marks balance, walked once from the right; -1 when none does.
 */
function leftmostBalanced(starts: readonly number[], marks: readonly Mark[], close: number): number {
  let found = -1;
  let m = marks.length - 1;
  const unclosed: string[] = [];
  for (let s = starts.length - 1; s >= 0; s--) {
    const inner = starts[s]! + 2;
    for (; m >= 0 && marks[m]!.at >= inner; m--) {
      const mark = marks[m]!;
      if (mark.closing) unclosed.push(mark.name);
      // A mark opened to the right and left open (or closed out of order):
      // no start further left balances either.
      else if (unclosed.pop() !== mark.name) return found;
    }
    if (inner < close && unclosed.length === 0) found = starts[s]!;
  }
  return found;
}

/**
 * The links of `html`: a "[[" starts the link that the first "]" after it
 * closes, when a second "]" follows, some text lies between, no tag but an
 * inline mark stands between and those marks balance. Tags are read whole,
 * so a "[[" inside an attribute value is never taken for a link.
 */
export function findWikiLinks(html: string): LinkSpan[] {
  const links: LinkSpan[] = [];
  const n = html.length;
  // From here on no ">" follows: a "<" there is text, never searched from again.
  let noCloseFrom = n;
  const tagEnd = (at: number) => {
    if (at >= noCloseFrom) return -1;
    const end = html.indexOf('>', at);
    if (end < 0) noCloseFrom = at;
    return end;
  };
  // The next "<" at or after where the scan stands: the scan only moves
  // forward, so this only moves forward too, and a long paragraph whose one
  // tag closes it is searched once, not once per link. -1: none is left.
  let nextTag = -2;
  const tagFrom = (at: number) => {
    if (nextTag !== -1 && nextTag < at) nextTag = html.indexOf('<', at);
    return nextTag;
  };
  let i = 0;
  while (i < n) {
    const c = html.charCodeAt(i);
    if (c === LT) {
      const end = tagEnd(i);
      i = end < 0 ? i + 1 : end + 1;
      continue;
    }
    if (c !== OPEN || html.charCodeAt(i + 1) !== OPEN) {
      i += 1;
      continue;
    }
    // Most links hold plain text: the first "]" decides at once.
    const close = html.indexOf(']', i + 2);
    if (close < 0) break;
    const tag = tagFrom(i + 2);
    if (tag < 0 || tag > close) {
      if (close > i + 2 && html.charCodeAt(close + 1) === CLOSE) {
        links.push({ start: i, end: close + 2 });
        i = close + 2;
      } else {
        i = close;
      }
      continue;
    }
    // Every "[[" up to the first "]" (this one first) and the marks between.
    const starts = [i];
    const marks: Mark[] = [];
    let k = i + 2;
    let stop = -1;
    while (k < n) {
      const ch = html.charCodeAt(k);
      if (ch === CLOSE) break;
      if (ch === LT) {
        const mark = markAt(html, k);
        if (!mark) {
          stop = k;
          break;
        }
        marks.push({ at: k, closing: mark.closing, name: mark.name });
        k += mark.text.length;
        continue;
      }
      if (ch === OPEN && html.charCodeAt(k + 1) === OPEN) starts.push(k);
      k += 1;
    }
    // Every start gathered meets the same end: without "]]" there, none is a link.
    if (stop >= 0 || k >= n || html.charCodeAt(k + 1) !== CLOSE) {
      i = stop >= 0 ? stop : k;
      continue;
    }
    const found = leftmostBalanced(starts, marks, k);
    if (found >= 0) {
      links.push({ start: found, end: k + 2 });
      i = k + 2;
    } else {
      i = k;
    }
  }
  return links;
}

const stripTags = (html: string) => html.replace(/<[^>]*>/g, '');

/** Whether the inline marks of `html` close in the order they open. */
function marksBalanced(html: string): boolean {
  const open: string[] = [];
  for (const [, closing, name] of html.matchAll(/<(\/?)(strong|em|code)>/g)) {
    if (!closing) open.push(name!);
    else if (open.pop() !== name) return false;
  }
  return open.length === 0;
}

export interface LinkParts {
  /** The page name: the target without its namespace prefix, as text (marks dropped, entities kept). */
  pageName: string;
  /** What the anchor shows: HTML, its marks kept when they balance. */
  display: string;
}

/** A link's inside split at its first "|" (target, then display) and the target's first ":". */
export function linkParts(inside: string): LinkParts {
  const bar = inside.indexOf('|');
  const target = stripTags(bar < 0 ? inside : inside.slice(0, bar)).trim();
  const shown = (bar < 0 ? inside : inside.slice(bar + 1)).trim();
  const colon = target.indexOf(':');
  return {
    pageName: (colon < 0 ? target : target.slice(colon + 1)).trim(),
    // A mark cut by the "|" would leave an element open: such a text shows plain.
    display: marksBalanced(shown) ? shown : stripTags(shown).trim(),
  };
}
