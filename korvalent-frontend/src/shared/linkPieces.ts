// Web addresses in user text, found and trimmed; the text around them stays
// text, so nothing a user typed is ever read as markup.

export const OPEN_URL_MESSAGE = 'KORVALENT_OPEN_URL';
export const OPEN_EXTERNAL_MESSAGE = 'KORVALENT_OPEN_EXTERNAL';

/** A run of plain text or an address to link. */
export type LinkPiece = { kind: 'text'; text: string } | { kind: 'link'; text: string; href: string };

// A run starts at a scheme or "www." and ends before white space or an angle bracket.
const RUN = /(?:https?:\/\/|www\.)[^\s<>]*/giu;
// Punctuation that closes a sentence or a quotation rather than the address.
const TRAILING = new Set([...'.,;:!?)]}\'"\u00bb\u201d\u2019']);

function count(text: string, ch: string): number {
  let n = 0;
  for (const c of text) if (c === ch) n += 1;
  return n;
}

/**
 * The part of a run that is the address. Trailing punctuation goes, but a
 * closing round bracket that balances an opening one inside the address
 * stays: "https://en.wikipedia.org/wiki/Foo_(bar)" keeps its ")".
 */
export function trimRun(run: string): string {
  let end = run.length;
  while (end > 0) {
    const ch = run[end - 1]!;
    if (!TRAILING.has(ch)) break;
    if (ch === ')') {
      const head = run.slice(0, end);
      if (count(head, '(') >= count(head, ')')) break;
    }
    end -= 1;
  }
  return run.slice(0, end);
}

/** Whether a link target may be opened: http and https only. */
export function isWebUrl(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:';
  } catch {
    return false;
  }
}

/** Splits `text` into plain pieces and links; empty input gives one empty text. */
export function linkPieces(text: string | null | undefined): LinkPiece[] {
  const source = text ?? '';
  const pieces: LinkPiece[] = [];
  let last = 0;
  for (const match of source.matchAll(RUN)) {
    const start = match.index ?? 0;
    const shown = trimRun(match[0]);
    // A bare scheme or "www." alone is not an address.
    const target = /^www\./i.test(shown) ? `https://${shown}` : shown;
    if (shown.length <= 'www.'.length || !isWebUrl(target)) continue;
    if (start > last) pieces.push({ kind: 'text', text: source.slice(last, start) });
    pieces.push({ kind: 'link', text: shown, href: target });
    last = start + shown.length;
  }
  if (last < source.length || pieces.length === 0) pieces.push({ kind: 'text', text: source.slice(last) });
  return pieces;
}
