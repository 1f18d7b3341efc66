// The measurements that run inside a script host (Node or a browser page):
// the WebAssembly module through its page interface, and the JavaScript
// peer @noble/curves / @noble/hashes doing the same work.
import { ed25519 } from '@noble/curves/ed25519.js';
import { sha256 } from '@noble/hashes/sha2.js';

import type { KorvalentWasm } from '../../korvalent-frontend/src/wasm/index';

export interface Figures {
  sign_per_s: number;
  verify_per_s: number;
  sha256_mb_per_s: number;
  pow_hashes_per_s: number;
}

const now = (): number => performance.now();

// Runs `batch` (doing `perBatch` operations) in three windows of at least
// `windowMs` each and keeps the best, the least disturbed by other load.
function rate(batch: () => void, perBatch: number, windowMs = 400): number {
  batch(); // warm-up
  let best = 0;
  for (let window = 0; window < 3; window++) {
    const start = now();
    let ops = 0;
    let elapsed: number;
    do {
      batch();
      ops += perBatch;
      elapsed = now() - start;
    } while (elapsed < windowMs);
    best = Math.max(best, (ops / elapsed) * 1000);
  }
  return best;
}

const SEED = new Uint8Array(32).map((_, i) => (i * 7) & 0xff);
const MESSAGE = new Uint8Array(100).fill(0x42);
const BIG = new Uint8Array(1 << 20).fill(0x5a);
const POW_ATTEMPTS = 1_000_000;

let sink = 0;

export function benchWasm(wasm: KorvalentWasm): Figures {
  const kp = wasm.WasmKeypair.fromSeed(SEED);
  const pk = kp.publicKey();
  const sig = kp.sign(MESSAGE);
  const figures: Figures = {
    sign_per_s: rate(() => {
      for (let i = 0; i < 50; i++) sink ^= kp.sign(MESSAGE)[0];
    }, 50),
    verify_per_s: rate(() => {
      for (let i = 0; i < 50; i++) sink ^= wasm.verify_signature(pk, MESSAGE, sig) ? 1 : 0;
    }, 50),
    sha256_mb_per_s:
      (rate(() => {
        sink ^= wasm.sha256(BIG)[0];
      }, 1) *
        BIG.length) /
      1e6,
    pow_hashes_per_s: rate(() => {
      try {
        // Difficulty 64 is never met: exactly POW_ATTEMPTS hashes.
        wasm.mineIdentityPowWithLimit(pk, 64, BigInt(POW_ATTEMPTS)).free();
      } catch {
        sink ^= 1;
      }
    }, POW_ATTEMPTS),
  };
  kp.free();
  return figures;
}

function leadingZeros(hash: Uint8Array): number {
  let bits = 0;
  for (const b of hash) {
    if (b === 0) {
      bits += 8;
      continue;
    }
    return bits + Math.clz32(b) - 24;
  }
  return bits;
}

export function benchNoble(): Figures {
  const pk = ed25519.getPublicKey(SEED);
  const sig = ed25519.sign(MESSAGE, SEED);
  return {
    sign_per_s: rate(() => {
      for (let i = 0; i < 10; i++) sink ^= ed25519.sign(MESSAGE, SEED)[0];
    }, 10),
    verify_per_s: rate(() => {
      for (let i = 0; i < 10; i++) sink ^= ed25519.verify(sig, MESSAGE, pk) ? 1 : 0;
    }, 10),
    sha256_mb_per_s:
      (rate(() => {
        sink ^= sha256(BIG)[0];
      }, 1) *
        BIG.length) /
      1e6,
    pow_hashes_per_s: rate(() => {
      const msg = new Uint8Array(48);
      msg.set(pk, 0);
      const view = new DataView(msg.buffer);
      view.setBigUint64(32, 1_700_000_000n, true);
      let best = 0;
      for (let nonce = 0; nonce < POW_ATTEMPTS / 10; nonce++) {
        view.setUint32(40, nonce, true);
        best = Math.max(best, leadingZeros(sha256(msg)));
      }
      sink ^= best;
    }, POW_ATTEMPTS / 10),
  };
}

export function sinkValue(): number {
  return sink;
}
