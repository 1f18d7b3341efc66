// The node stores a post as title + "\n\n" + body; private posts are written
// with an empty title, so their stored body reads "\n\n" and the envelope.
import { PRIVATE_PREFIX } from 'korvalent-frontend';

const SEPARATOR = '\n\n';

/** The part after the first blank line, or the whole text without one. */
export function stripTitleSeparator(text: string): string {
  const at = text.indexOf(SEPARATOR);
  return at < 0 ? text : text.slice(at + SEPARATOR.length);
}

/** A space-key envelope, bare or behind the title separator. */
export function isPrivateCiphertext(text: string | null | undefined): boolean {
  return typeof text === 'string' && stripTitleSeparator(text).startsWith(PRIVATE_PREFIX);
}

/** A decrypted text split at its first blank line: empty title without one. */
export function splitTitle(text: string): { title: string; body: string } {
  const at = text.indexOf(SEPARATOR);
  return at < 0 ? { title: '', body: text } : { title: text.slice(0, at), body: text.slice(at + SEPARATOR.length) };
}
