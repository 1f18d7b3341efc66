// User ids arrive as 64 hex digits (events, results) or as "vx1" addresses
// (follows, links); comparisons reduce both to the lower-case hex key.
import { displayNameKey } from './profile';

/** The hex key of a hex id or address; other texts trimmed and lower-cased, so they still match themselves. */
export function userIdKey(id: string): string {
  const text = id.trim();
  return displayNameKey(text) ?? text.toLowerCase();
}

export function sameUserId(a: string | null | undefined, b: string | null | undefined): boolean {
  if (!a || !b) return false;
  return userIdKey(a) === userIdKey(b);
}
