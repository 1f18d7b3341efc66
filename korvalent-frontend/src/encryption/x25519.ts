// Conversions between an account's Ed25519 identity key and the X25519 key of
// the same key pair, so that two accounts can agree on a shared secret, and
// the key box that seals a space key for one recipient under that secret.
import { xsalsa20poly1305 } from '@noble/ciphers/salsa.js';
import { x25519 } from '@noble/curves/ed25519.js';
import { sha512 } from '@noble/hashes/sha2.js';

import { bytesToHex } from '../shared/encoding';

export { bytesToHex };

const P = (1n << 255n) - 19n;

export const KEY_BOX_NONCE_BYTES = 24;
export const KEY_BOX_TAG_BYTES = 16;
/** Nonce and tag: the smallest box there can be. */
export const KEY_BOX_OVERHEAD = KEY_BOX_NONCE_BYTES + KEY_BOX_TAG_BYTES;
export const SPACE_KEY_BYTES = 32;

export interface X25519KeyPair {
  publicKey: Uint8Array;
  secretKey: Uint8Array;
}

function bytesToBigIntLE(bytes: Uint8Array): bigint {
  let n = 0n;
  for (let i = bytes.length - 1; i >= 0; i--) n = (n << 8n) | BigInt(bytes[i]);
  return n;
}

function bigIntToBytesLE(n: bigint, length: number): Uint8Array {
  const out = new Uint8Array(length);
  for (let i = 0; i < length; i++) {
    out[i] = Number(n & 0xffn);
    n >>= 8n;
  }
  return out;
}

function mod(a: bigint): bigint {
  const r = a % P;
  return r < 0n ? r + P : r;
}

/** Modular inverse by the extended Euclidean algorithm; the inverse of 0 is 0. */
function invert(a: bigint): bigint {
  let [oldR, r] = [mod(a), P];
  let [oldS, s] = [1n, 0n];
  if (oldR === 0n) return 0n;
  while (r !== 0n) {
    const q = oldR / r;
    [oldR, r] = [r, oldR - q * r];
    [oldS, s] = [s, oldS - q * s];
  }
  return mod(oldS);
}

/**
 * The X25519 public key of the key pair whose Ed25519 public key is given:
 * u = (1 + y) / (1 - y) mod p. The point is not validated.
 */
export function ed25519PublicToX25519(publicKey: Uint8Array): Uint8Array {
  if (publicKey.length !== 32) throw new Error('Ed25519 public key must be 32 bytes');
  const y = bytesToBigIntLE(publicKey) & ((1n << 255n) - 1n);
  const u = mod((1n + y) * invert(1n - y));
  return bigIntToBytesLE(u, 32);
}

/**
 * The X25519 secret of an Ed25519 seed (or of a 64-byte secret key, whose
 * first half is the seed): the clamped first half of SHA-512 of the seed,
 * which is the scalar Ed25519 itself signs with.
 */
export function ed25519PrivateToX25519(privateKey: Uint8Array): Uint8Array {
  if (privateKey.length !== 32 && privateKey.length !== 64) {
    throw new Error('Ed25519 private key must be 32 or 64 bytes');
  }
  const digest = sha512(privateKey.subarray(0, 32));
  const secret = digest.slice(0, 32);
  digest.fill(0);
  secret[0] &= 248;
  secret[31] &= 127;
  secret[31] |= 64;
  return secret;
}

export function deriveX25519Keys(seed: Uint8Array): X25519KeyPair {
  const secretKey = ed25519PrivateToX25519(seed);
  return { secretKey, publicKey: x25519.getPublicKey(secretKey) };
}

/**
 * RFC 7748 X25519. A low-order public key gives an all-zero result, which
 * the primitive refuses with an error: such a secret would seal for anyone.
 */
export function x25519SharedSecret(secretKey: Uint8Array, publicKey: Uint8Array): Uint8Array {
  if (secretKey.length !== 32) throw new Error('X25519 secret key must be 32 bytes');
  if (publicKey.length !== 32) throw new Error('X25519 public key must be 32 bytes');
  return x25519.getSharedSecret(secretKey, publicKey);
}

/**
 * The box with a given nonce. Only the known-answer test passes one in;
 * every real box takes a fresh random nonce through `x25519Box`.
 * @internal
 */
export function x25519BoxWithNonce(
  message: Uint8Array,
  recipientPublicKey: Uint8Array,
  senderSecretKey: Uint8Array,
  nonce: Uint8Array,
): Uint8Array {
  if (nonce.length !== KEY_BOX_NONCE_BYTES) throw new Error('Key box nonce must be 24 bytes');
  const shared = x25519SharedSecret(senderSecretKey, recipientPublicKey);
  try {
    // The secretbox layout: tag first, then the ciphertext.
    const sealed = xsalsa20poly1305(shared, nonce).encrypt(message);
    const box = new Uint8Array(KEY_BOX_NONCE_BYTES + sealed.length);
    box.set(nonce, 0);
    box.set(sealed, KEY_BOX_NONCE_BYTES);
    return box;
  } finally {
    shared.fill(0);
  }
}

/**
 * Seals a message for one recipient: nonce (24) | tag (16) | ciphertext,
 * XSalsa20-Poly1305 keyed directly with the X25519 secret (not a NaCl box).
 */
export function x25519Box(message: Uint8Array, recipientPublicKey: Uint8Array, senderSecretKey: Uint8Array): Uint8Array {
  const nonce = crypto.getRandomValues(new Uint8Array(KEY_BOX_NONCE_BYTES));
  return x25519BoxWithNonce(message, recipientPublicKey, senderSecretKey, nonce);
}

/** The sealed message, or null for a box that is too short, altered or not for this key. */
export function x25519Unbox(box: Uint8Array, senderPublicKey: Uint8Array, recipientSecretKey: Uint8Array): Uint8Array | null {
  if (box.length < KEY_BOX_OVERHEAD) return null;
  const shared = x25519SharedSecret(recipientSecretKey, senderPublicKey);
  try {
    return xsalsa20poly1305(shared, box.subarray(0, KEY_BOX_NONCE_BYTES)).decrypt(box.subarray(KEY_BOX_NONCE_BYTES));
  } catch {
    return null;
  } finally {
    shared.fill(0);
  }
}

export function generateSpaceKey(): Uint8Array {
  return crypto.getRandomValues(new Uint8Array(SPACE_KEY_BYTES));
}

export function encryptSpaceKeyForRecipient(
  spaceKey: Uint8Array,
  recipientPublicKey: Uint8Array,
  senderSecretKey: Uint8Array,
): Uint8Array {
  return x25519Box(spaceKey, recipientPublicKey, senderSecretKey);
}

export function decryptSpaceKey(box: Uint8Array, senderPublicKey: Uint8Array, recipientSecretKey: Uint8Array): Uint8Array | null {
  return x25519Unbox(box, senderPublicKey, recipientSecretKey);
}

/** Bytes of a hex text of any even length (the key box's wire form). */
export function hexToBytes(hex: string): Uint8Array {
  if (hex.length % 2 !== 0) throw new Error('Hex string must have even length');
  if (!/^[0-9a-fA-F]*$/.test(hex)) throw new Error('Hex string must contain only hex digits');
  const out = new Uint8Array(hex.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = Number.parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return out;
}
