// Conversions between an account's Ed25519 identity key and the X25519 key of
// the same key pair, so that two accounts can agree on a shared secret.

const P = (1n << 255n) - 19n;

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
