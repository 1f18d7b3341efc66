// Argon2id at the testnet settings over the 90-byte action input, timed the
// same way in Node and on a page: the runtime's call (hash-wasm's module on
// one kept instance), hash-wasm's own argon2id() (a fresh instance and
// memory per call) and @noble/hashes' argon2id (the pure-JavaScript peer).
import { argon2id as nobleArgon2id } from '@noble/hashes/argon2.js';
import { argon2id as hashWasmArgon2id } from 'hash-wasm';

import { argon2idHash, serializeChallenge, TESTNET_CONFIG, type PoWChallenge } from '../src/pow/actionPow';
import { createArgon2idEngine, type Argon2idEngineKind } from '../src/pow/argon2id';
import { bytesToHex } from '../src/shared/encoding';

/** The fixed challenge that the native program hashes too. */
export const BENCH_CHALLENGE: PoWChallenge = {
  actionType: 2,
  contentHash: new Uint8Array(32).fill(0x11),
  authorId: new Uint8Array(32).fill(0x22),
  timestamp: 0x0102030405,
  difficulty: 10,
  nonceSpace: Uint8Array.from([1, 2, 3, 4, 5, 6, 7, 8]),
};

export interface Rate {
  perSecond: number;
  /** Hash of nonce 0, so that every column is seen to compute the same thing. */
  nonce0: string;
}

function input(nonce: bigint): Uint8Array {
  const bytes = new Uint8Array(90);
  bytes.set(serializeChallenge(BENCH_CHALLENGE));
  new DataView(bytes.buffer).setBigUint64(82, nonce, false);
  return bytes;
}

// Hashes for at least `seconds` (and at least `minCount` hashes) after one
// warm-up hash; returns the rate over that whole window.
async function timed(hash: (input: Uint8Array) => Promise<Uint8Array> | Uint8Array, seconds: number, minCount: number): Promise<Rate> {
  const nonce0 = bytesToHex(await hash(input(0n)));
  const started = performance.now();
  let count = 0;
  let nonce = 1n;
  while (count < minCount || performance.now() - started < seconds * 1000) {
    await hash(input(nonce++));
    count += 1;
  }
  return { perSecond: (count / (performance.now() - started)) * 1000, nonce0 };
}

export const benchRuntime = (seconds = 3) =>
  timed((i) => argon2idHash(i, BENCH_CHALLENGE.nonceSpace, TESTNET_CONFIG), seconds, 20);

/** One kept engine on its own: hash-wasm's module, ours scalar, ours with SIMD. */
export async function benchEngine(kind: Argon2idEngineKind, seconds = 3): Promise<Rate> {
  const engine = await createArgon2idEngine(kind);
  return timed((i) => engine(i, BENCH_CHALLENGE.nonceSpace, { ...TESTNET_CONFIG, hashLength: 32 }), seconds, 20);
}

/** Each engine the page can run (SIMD only where the engine validates it). */
export async function benchEngines(simd: boolean): Promise<Partial<Record<Argon2idEngineKind, Rate>>> {
  const out: Partial<Record<Argon2idEngineKind, Rate>> = {};
  out['hash-wasm'] = await benchEngine('hash-wasm');
  out.scalar = await benchEngine('scalar');
  if (simd) out.simd = await benchEngine('simd');
  return out;
}

export const benchHashWasm = (seconds = 3) =>
  timed(
    (i) =>
      hashWasmArgon2id({
        password: i,
        salt: BENCH_CHALLENGE.nonceSpace,
        parallelism: TESTNET_CONFIG.parallelism,
        iterations: TESTNET_CONFIG.iterations,
        memorySize: TESTNET_CONFIG.memoryKib,
        hashLength: 32,
        outputType: 'binary',
      }),
    seconds,
    20,
  );

export const benchNoble = (seconds = 3) =>
  timed(
    (i) =>
      nobleArgon2id(i, BENCH_CHALLENGE.nonceSpace, {
        t: TESTNET_CONFIG.iterations,
        m: TESTNET_CONFIG.memoryKib,
        p: TESTNET_CONFIG.parallelism,
        dkLen: 32,
      }),
    seconds,
    3,
  );
