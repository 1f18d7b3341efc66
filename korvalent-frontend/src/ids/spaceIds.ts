// The two spellings of a space id: the node's "sp1" form (Bech32m, prefix
// "sp", over the 16 id bytes without a version byte) and 32 hex digits.
// Lists, stores and routes hold either, so every comparison and every map
// key goes through `spaceIdKey`, which reduces both to lower-case hex.
import { bytesToHex, readHexBytes } from '../shared/encoding';

export const SPACE_ID_PREFIX = 'sp';
export const SPACE_ID_BYTES = 16;

const CHARSET = 'qpzry9x8gf2tvdw0s3jn54khce6mua7l';
const BECH32M_CONST = 0x2bc830a3;
const GENERATOR = [0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3];

function polymod(values: readonly number[]): number {
  let chk = 1;
  for (const v of values) {
    const top = chk >>> 25;
    chk = ((chk & 0x1ffffff) << 5) ^ v;
    for (let i = 0; i < 5; i++) if ((top >>> i) & 1) chk ^= GENERATOR[i];
  }
  return chk >>> 0;
}

function hrpExpand(hrp: string): number[] {
  const out: number[] = [];
  for (const c of hrp) out.push(c.charCodeAt(0) >> 5);
  out.push(0);
  for (const c of hrp) out.push(c.charCodeAt(0) & 31);
  return out;
}

/** Regroups bits; null when the padding is not zero (a decode of a damaged text). */
function convertBits(data: Iterable<number>, from: number, to: number, pad: boolean): number[] | null {
  let acc = 0;
  let bits = 0;
  const out: number[] = [];
  const max = (1 << to) - 1;
  for (const v of data) {
    acc = (acc << from) | v;
    bits += from;
    while (bits >= to) {
      bits -= to;
      out.push((acc >> bits) & max);
    }
  }
  if (pad) {
    if (bits > 0) out.push((acc << (to - bits)) & max);
  } else if (bits >= from || ((acc << (to - bits)) & max) !== 0) {
    return null;
  }
  return out;
}

/** The "sp1" form of 16 id bytes. */
export function encodeSpaceId(bytes: Uint8Array): string {
  if (bytes.length !== SPACE_ID_BYTES) throw new Error('A space id is 16 bytes');
  const data = convertBits(bytes, 8, 5, true)!;
  const values = [...hrpExpand(SPACE_ID_PREFIX), ...data, 0, 0, 0, 0, 0, 0];
  const mod = polymod(values) ^ BECH32M_CONST;
  const checksum = Array.from({ length: 6 }, (_, i) => (mod >>> (5 * (5 - i))) & 31);
  return `${SPACE_ID_PREFIX}1${[...data, ...checksum].map((v) => CHARSET[v]).join('')}`;
}

/** The 16 id bytes of an "sp1" text (either case, not mixed), or null. */
export function decodeSpaceId(text: string): Uint8Array | null {
  if (text !== text.toLowerCase() && text !== text.toUpperCase()) return null;
  const lower = text.toLowerCase();
  const sep = lower.lastIndexOf('1');
  if (sep < 1 || lower.slice(0, sep) !== SPACE_ID_PREFIX || lower.length - sep - 1 < 6) return null;
  const values: number[] = [];
  for (const c of lower.slice(sep + 1)) {
    const v = CHARSET.indexOf(c);
    if (v < 0) return null;
    values.push(v);
  }
  if (polymod([...hrpExpand(SPACE_ID_PREFIX), ...values]) !== BECH32M_CONST) return null;
  const bytes = convertBits(values.slice(0, -6), 5, 8, false);
  return bytes && bytes.length === SPACE_ID_BYTES ? Uint8Array.from(bytes) : null;
}

/** 32 lower-case hex digits for a hex or "sp1" id; null for anything else. */
export function spaceIdToHex(id: string): string | null {
  const text = id.trim();
  const hex = readHexBytes(text, SPACE_ID_BYTES);
  if (hex) return bytesToHex(hex);
  const decoded = decodeSpaceId(text);
  return decoded ? bytesToHex(decoded) : null;
}

/** The "sp1" form of a hex or "sp1" id; null for anything else. */
export function spaceIdToBech32(id: string): string | null {
  const hex = spaceIdToHex(id);
  return hex ? encodeSpaceId(readHexBytes(hex, SPACE_ID_BYTES)!) : null;
}

/**
 * The key under which a space is compared and stored: its hex form, or, for
 * an id that is neither form (a chat's local fallback id is hex already),
 * the trimmed lower-case text so that it still matches itself.
 */
export function spaceIdKey(id: string): string {
  return spaceIdToHex(id) ?? id.trim().toLowerCase();
}

export function sameSpaceId(a: string | null | undefined, b: string | null | undefined): boolean {
  if (!a || !b) return false;
  return spaceIdKey(a) === spaceIdKey(b);
}
