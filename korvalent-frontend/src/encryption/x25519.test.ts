import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { ed25519 } from '@noble/curves/ed25519.js';
import { describe, expect, it } from 'vitest';

import {
  bytesToHex,
  decryptSpaceKey,
  deriveX25519Keys,
  ed25519PrivateToX25519,
  ed25519PublicToX25519,
  encryptSpaceKeyForRecipient,
  generateSpaceKey,
  hexToBytes,
  x25519Box,
  x25519BoxWithNonce,
  x25519SharedSecret,
  x25519Unbox,
} from './x25519';

// Computed with libsodium by the native vectors test, never by this code.
interface Vectors {
  keys: { seed: string; ed25519_public: string; ed25519_secret: string; x25519_secret: string; x25519_public: string }[];
  boxes: { sender: number; recipient: number; shared_secret: string; nonce: string; message: string; box: string }[];
  low_order_x25519_public: string[];
}
const here = path.dirname(fileURLToPath(import.meta.url));
const vectors = JSON.parse(
  readFileSync(path.join(here, '../../vectors/keyexchange/vectors.json'), 'utf8'),
) as Vectors;
const h = hexToBytes;

describe('key exchange against libsodium', () => {
  it.each(vectors.keys.map((k, i) => [i, k] as const))('key set %i: both conversions and the derived pair', (_i, k) => {
    expect(bytesToHex(ed25519PublicToX25519(h(k.ed25519_public)))).toBe(k.x25519_public);
    // The seed and its 64-byte secret key give the same X25519 secret.
    expect(bytesToHex(ed25519PrivateToX25519(h(k.seed)))).toBe(k.x25519_secret);
    expect(bytesToHex(ed25519PrivateToX25519(h(k.ed25519_secret)))).toBe(k.x25519_secret);
    const pair = deriveX25519Keys(h(k.seed));
    expect(bytesToHex(pair.publicKey)).toBe(k.x25519_public);
    expect(bytesToHex(pair.secretKey)).toBe(k.x25519_secret);
    // The map works on the key as Ed25519 itself derives it, too.
    expect(bytesToHex(ed25519.getPublicKey(h(k.seed)))).toBe(k.ed25519_public);
  });

  it.each(vectors.boxes.map((b, i) => [i, b] as const))('box %i: shared secret, exact bytes, and opening', (_i, b) => {
    const sender = vectors.keys[b.sender];
    const recipient = vectors.keys[b.recipient];
    expect(bytesToHex(x25519SharedSecret(h(sender.x25519_secret), h(recipient.x25519_public)))).toBe(b.shared_secret);
    expect(bytesToHex(x25519SharedSecret(h(recipient.x25519_secret), h(sender.x25519_public)))).toBe(b.shared_secret);
    const box = x25519BoxWithNonce(h(b.message), h(recipient.x25519_public), h(sender.x25519_secret), h(b.nonce));
    expect(bytesToHex(box)).toBe(b.box);
    expect(box.length).toBe(40 + b.message.length / 2);
    const opened = x25519Unbox(h(b.box), h(sender.x25519_public), h(recipient.x25519_secret));
    expect(opened && bytesToHex(opened)).toBe(b.message);
  });

  it('refuses the low-order points that libsodium refuses, with an error rather than null', () => {
    const own = h(vectors.keys[0].x25519_secret);
    for (const point of vectors.low_order_x25519_public) {
      expect(() => x25519SharedSecret(own, h(point))).toThrow();
      expect(() => x25519Box(new Uint8Array(32), h(point), own)).toThrow();
      expect(() => x25519Unbox(new Uint8Array(72), h(point), own)).toThrow();
    }
    // y = 1 converts to u = 0, the all-zero point.
    const yOne = new Uint8Array(32);
    yOne[0] = 1;
    expect(bytesToHex(ed25519PublicToX25519(yOne))).toBe('00'.repeat(32));
  });
});

describe('key boxes', () => {
  const [a, b, c] = vectors.keys.map((k) => deriveX25519Keys(h(k.seed)));

  it('seals a space key into 72 bytes with a fresh nonce each time, and only the right pair opens it', () => {
    const key = generateSpaceKey();
    const box = encryptSpaceKeyForRecipient(key, b.publicKey, a.secretKey);
    expect(box.length).toBe(72);
    expect(bytesToHex(box.subarray(0, 24))).not.toBe(bytesToHex(encryptSpaceKeyForRecipient(key, b.publicKey, a.secretKey).subarray(0, 24)));
    expect(decryptSpaceKey(box, a.publicKey, b.secretKey)).toEqual(key);
    expect(decryptSpaceKey(box, a.publicKey, c.secretKey)).toBeNull();
    expect(decryptSpaceKey(box, c.publicKey, b.secretKey)).toBeNull();
    for (const at of [0, 30, 71]) {
      const altered = box.slice();
      altered[at] ^= 0x40;
      expect(decryptSpaceKey(altered, a.publicKey, b.secretKey)).toBeNull();
    }
    // Too short to hold nonce and tag: null without computing anything,
    // so even a low-order key cannot make it throw.
    expect(x25519Unbox(box.subarray(0, 39), new Uint8Array(32), b.secretKey)).toBeNull();
  });

  it('gives the texts for keys and hex of the wrong length', () => {
    const cases: [() => unknown, string][] = [
      [() => ed25519PublicToX25519(new Uint8Array(31)), 'Ed25519 public key must be 32 bytes'],
      [() => ed25519PrivateToX25519(new Uint8Array(48)), 'Ed25519 private key must be 32 or 64 bytes'],
      [() => deriveX25519Keys(new Uint8Array(16)), 'Ed25519 private key must be 32 or 64 bytes'],
      [() => hexToBytes('abc'), 'Hex string must have even length'],
      [() => hexToBytes('zz'), 'Hex string must contain only hex digits'],
    ];
    for (const [run, message] of cases) expect(run).toThrow(message);
    expect(bytesToHex(hexToBytes('00AbfF'))).toBe('00abff');
  });
});
