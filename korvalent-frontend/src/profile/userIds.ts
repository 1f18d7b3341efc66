// User ids arrive as 64 hex digits (events, results) or as "vx1" addresses
// (follows, links); comparisons reduce both to the lower-case hex key.
import { displayNameKey } from './profile';
import { getWasm, isWasmLoaded } from '../wasm/instance';

/** The hex key of a hex id or address; other texts trimmed and lower-cased, so they still match themselves. */
export function userIdKey(id: string): string {
  const text = id.trim();
  return displayNameKey(text) ?? text.toLowerCase();
}

export function sameUserId(a: string | null | undefined, b: string | null | undefined): boolean {
  if (!a || !b) return false;
  return userIdKey(a) === userIdKey(b);
}

/**
 * The "vx1" address of a hex key, the form the host shows; the id as it
 * stands when it is no hex key or the core is not loaded yet.
 */
export function userAddress(id: string): string {
  const text = id.trim();
  if (!/^[0-9a-fA-F]{64}$/.test(text) || !isWasmLoaded()) return text;
  try {
    return getWasm().encode_address(Uint8Array.from(text.match(/../g)!, (pair) => parseInt(pair, 16)));
  } catch {
    return text;
  }
}
