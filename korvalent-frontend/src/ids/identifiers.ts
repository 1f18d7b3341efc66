// Identifier forms and signed byte records that the clients share with each
// other and with the node: content ids, space ids and their class byte, the
// profile space id, app namespaces, and the sponsorship market's records
// with the claim puzzle. Every record here is byte-exact: the node rebuilds
// the same bytes from the submitted fields to check the signature.
import { bytesToHex, readHexBytes, utf8Bytes } from '../shared/encoding';
import { spaceIdToHex } from './spaceIds';

export const SpaceClass = {
  Social: 0x01,
  Profile: 0x02,
  Dm: 0x03,
  Private: 0x04,
  App: 0x05,
} as const;
export type SpaceClass = (typeof SpaceClass)[keyof typeof SpaceClass];

export const CONTENT_ID_PREFIX = 'sha256:';

/**
 * A content id in the form the clients route and compare by: the search
 * index gives the bare digits, every other node answer "sha256:" + digits.
 */
export function toContentId(id: string): string {
  const hex = id.startsWith(CONTENT_ID_PREFIX) ? id.slice(CONTENT_ID_PREFIX.length) : id;
  return CONTENT_ID_PREFIX + hex.toLowerCase();
}

/** The 32-byte hash of a content id (with or without "sha256:"), or null. */
export function contentIdToHash(contentId: string): Uint8Array | null {
  const hex = contentId.startsWith(CONTENT_ID_PREFIX) ? contentId.slice(CONTENT_ID_PREFIX.length) : contentId;
  return readHexBytes(hex, 32);
}

export async function sha256(bytes: Uint8Array): Promise<Uint8Array> {
  return new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>));
}

/** Hex of the class byte followed by the first 15 bytes of `hash`. */
export function applyClass(spaceClass: SpaceClass, hash: Uint8Array): string {
  if (hash.length < 15) throw new Error('Space hash must be at least 15 bytes');
  const id = new Uint8Array(16);
  id[0] = spaceClass;
  id.set(hash.subarray(0, 15), 1);
  return bytesToHex(id);
}

/** The profile space of a public key; anyone who knows the key can compute it. */
export async function getProfileSpaceId(publicKeyHex: string): Promise<string> {
  const digest = await sha256(utf8Bytes(`profile:v1:${publicKeyHex.toLowerCase()}`));
  return applyClass(SpaceClass.Profile, digest);
}

/** The class of a hex space id; null for the opaque "sp1" form or bad input. */
export function spaceClassOf(spaceIdHex: string): number | null {
  const bytes = readHexBytes(spaceIdHex, 16);
  return bytes ? bytes[0] : null;
}

/**
 * Whether a space id (hex or "sp1") names a direct-message or private
 * space: what goes there is sealed with the space's key, never sent plain.
 */
export function isClosedSpaceId(spaceId: string | null | undefined): boolean {
  const hex = spaceId ? spaceIdToHex(spaceId) : null;
  const spaceClass = hex ? spaceClassOf(hex) : null;
  return spaceClass === SpaceClass.Dm || spaceClass === SpaceClass.Private;
}

export interface AppNamespace {
  appTag: string;
  displayName: string;
}

/** "@" + tag + ":" + display name names a space of that app; else null. */
export function parseAppNamespace(name: string): AppNamespace | null {
  const match = /^@([^:\s]+):(.*)$/s.exec(name);
  if (!match) return null;
  return { appTag: match[1], displayName: match[2] };
}

/**
 * Whether a space listing entry belongs to an app. The node parses the name
 * itself and reports the tag in `app` with the clean name, so the name is
 * read only for an entry that does not say.
 */
export function isAppSpace(space: { app?: string | null; name?: string | null }): boolean {
  if (typeof space.app === 'string' && space.app !== '') return true;
  return typeof space.name === 'string' && parseAppNamespace(space.name) !== null;
}

// --- Records of the sponsorship market -------------------------------------

function putBe64(out: Uint8Array, offset: number, value: number | bigint): void {
  new DataView(out.buffer, out.byteOffset, out.byteLength).setBigUint64(offset, BigInt(value), false);
}

function putLe64(out: Uint8Array, offset: number, value: number | bigint): void {
  new DataView(out.buffer, out.byteOffset, out.byteLength).setBigUint64(offset, BigInt(value), true);
}

function requireHex(hex: string, length: number, what: string): Uint8Array {
  const bytes = readHexBytes(hex, length);
  if (!bytes) throw new Error(`${what} must be ${length * 2} hex digits`);
  return bytes;
}

function requireBytes(bytes: Uint8Array, length: number, what: string): void {
  if (bytes.length !== length) throw new Error(`${what} must be ${length} bytes, got ${bytes.length}`);
}

function requireInt(value: number, min: number, max: number, what: string): void {
  if (!Number.isInteger(value) || value < min || value > max) {
    throw new Error(`${what} must be an integer from ${min} to ${max}`);
  }
}

function requireSeconds(timestamp: number): void {
  if (!Number.isSafeInteger(timestamp) || timestamp < 0) throw new Error('timestamp must be whole Unix seconds');
}

/** Signed for `claim_sponsorship_offer`: 88 bytes. */
export function buildClaimRecord(offerIdHex: string, claimantHex: string, timestamp: number, output: Uint8Array): Uint8Array {
  const out = new Uint8Array(88);
  out.set(requireHex(offerIdHex, 16, 'offer id'), 0);
  out.set(requireHex(claimantHex, 32, 'claimant public key'), 16);
  requireSeconds(timestamp);
  putBe64(out, 48, timestamp);
  requireBytes(output, 32, 'claim puzzle output');
  out.set(output, 56);
  return out;
}

export type OfferType = 'open' | 'probationary';

const OFFER_LABEL = 'korvalent-sponsor-offer:';
const LIST_LABEL = 'korvalent-list-offers:';

/** Signed for `create_sponsorship_offer`: 72 bytes. */
export function buildOfferRecord(
  sponsorHex: string,
  slots: number,
  offerType: OfferType,
  expiresDays: number,
  minPowDifficulty: number,
  applicationRequired: boolean,
  timestamp: number,
): Uint8Array {
  const out = new Uint8Array(72);
  out.set(utf8Bytes(OFFER_LABEL), 0);
  out.set(requireHex(sponsorHex, 32, 'sponsor public key'), 24);
  requireInt(slots, 1, 10, 'slots');
  out[56] = slots;
  out[57] = offerType === 'probationary' ? 1 : 0;
  requireInt(expiresDays, 1, 365, 'expiry days');
  new DataView(out.buffer).setUint32(58, expiresDays, false);
  requireInt(minPowDifficulty, 8, 255, 'minimum claim difficulty');
  out[62] = minPowDifficulty;
  out[63] = applicationRequired ? 1 : 0;
  requireSeconds(timestamp);
  putBe64(out, 64, timestamp);
  return out;
}

/** Signed for `cancel_sponsorship_offer`: 24 bytes. */
export function buildCancelRecord(offerIdHex: string, timestamp: number): Uint8Array {
  const out = new Uint8Array(24);
  out.set(requireHex(offerIdHex, 16, 'offer id'), 0);
  requireSeconds(timestamp);
  putBe64(out, 16, timestamp);
  return out;
}

/** Signed for both `approve_sponsorship_claim` and `reject_sponsorship_claim`: 40 bytes. */
export function buildDecisionRecord(claimantHex: string, timestamp: number): Uint8Array {
  const out = new Uint8Array(40);
  out.set(requireHex(claimantHex, 32, 'claimant public key'), 0);
  requireSeconds(timestamp);
  putBe64(out, 32, timestamp);
  return out;
}

/** Signed for `list_my_sponsorship_offers`: 62 bytes. */
export function buildListRecord(sponsorHex: string, timestamp: number): Uint8Array {
  const out = new Uint8Array(62);
  out.set(utf8Bytes(LIST_LABEL), 0);
  out.set(requireHex(sponsorHex, 32, 'sponsor public key'), 22);
  requireSeconds(timestamp);
  putBe64(out, 54, timestamp);
  return out;
}

// --- The claim puzzle -------------------------------------------------------

export const CLAIM_POW_MAX_ATTEMPTS = 10_000_000;
export const CLAIM_POW_PROGRESS_EVERY = 500;

export interface ClaimPowSolution {
  nonce: number;
  nonceSpace: Uint8Array;
  output: Uint8Array;
}

export interface ClaimPowOptions {
  onProgress?: (attempts: number) => void;
  isCancelled?: () => boolean;
  /** For tests: a fixed nonce space instead of a random one. */
  nonceSpace?: Uint8Array;
  /** For tests: a smaller attempt budget. */
  maxAttempts?: number;
}

/** The leading zero bits a claim needs: the offer's minimum, at least 1. */
export function claimTarget(minPowDifficulty: number | null | undefined): number {
  return typeof minPowDifficulty === 'number' && minPowDifficulty > 0 ? minPowDifficulty : 1;
}

/** 32-byte nonce space then the nonce as 64-bit little-endian. */
export function claimPuzzleInput(nonceSpace: Uint8Array, nonce: number): Uint8Array {
  requireBytes(nonceSpace, 32, 'claim nonce space');
  const out = new Uint8Array(40);
  out.set(nonceSpace, 0);
  putLe64(out, 32, nonce);
  return out;
}

export function leadingZeroBits(hash: Uint8Array): number {
  let bits = 0;
  for (const byte of hash) {
    if (byte === 0) {
      bits += 8;
      continue;
    }
    return bits + Math.clz32(byte) - 24;
  }
  return bits;
}

const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export async function mineClaimPow(targetBits: number, options: ClaimPowOptions = {}): Promise<ClaimPowSolution> {
  const nonceSpace = options.nonceSpace ?? crypto.getRandomValues(new Uint8Array(32));
  const input = claimPuzzleInput(nonceSpace, 0);
  const view = new DataView(input.buffer);
  const maxAttempts = Math.min(options.maxAttempts ?? CLAIM_POW_MAX_ATTEMPTS, CLAIM_POW_MAX_ATTEMPTS);
  for (let nonce = 0; nonce < maxAttempts; ) {
    if (options.isCancelled?.()) throw new Error('Mining cancelled');
    view.setBigUint64(32, BigInt(nonce), true);
    const output = await sha256(input);
    if (leadingZeroBits(output) >= targetBits) return { nonce, nonceSpace, output };
    nonce += 1;
    if (nonce % CLAIM_POW_PROGRESS_EVERY === 0) {
      options.onProgress?.(nonce);
      await yieldToPage();
    }
  }
  throw new Error('PoW mining exhausted max attempts');
}
