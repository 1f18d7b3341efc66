// Argon2id (RFC 9106, version 0x13, no secret, no associated data) through
// ONE kept instance of hash-wasm's Argon2 WebAssembly module per page or
// worker. hash-wasm's own argon2id() instantiates its modules and grows a
// fresh memory of the full size on every call, which costs the miner two to
// five times its rate; here the instance and its memory live as long as the
// page, and per hash the memory is cleared and the small BLAKE2b steps
// around the core (H0 and H', done with @noble/hashes) are redone. Where the module cannot be instantiated, hash-wasm's argon2id()
// does the work.
import { blake2b } from '@noble/hashes/blake2.js';
import { argon2id as hashWasmArgon2id } from 'hash-wasm';

import { HASH_WASM_ARGON2_MODULE } from './argon2idModule';
import { concatBytes } from './encoding';

export interface Argon2idParams {
  memoryKib: number;
  iterations: number;
  parallelism: number;
  hashLength: number;
}

interface Argon2Exports {
  memory: WebAssembly.Memory;
  Hash_GetBuffer(): number;
  Hash_SetMemorySize(bytes: number): number;
  Hash_Calculate(length: number, memoryKib: number): void;
}

const VERSION = 0x13;
const TYPE_ID = 2;
const BLOCK = 1024;
const PAGE = 65536;
// What the module reserves at its first Hash_GetBuffer.
const INITIAL_BUFFER = 512 * 1024;

const le32 = (n: number): Uint8Array => {
  const b = new Uint8Array(4);
  new DataView(b.buffer).setUint32(0, n, true);
  return b;
};


/** H' of RFC 9106, section 3.3. */
function hPrime(input: Uint8Array, outLen: number): Uint8Array {
  const first = concatBytes(le32(outLen), input);
  if (outLen <= 64) return blake2b(first, { dkLen: outLen });
  const r = Math.ceil(outLen / 32) - 2;
  const out = new Uint8Array(outLen);
  let v = blake2b(first, { dkLen: 64 });
  out.set(v.subarray(0, 32), 0);
  for (let i = 1; i < r; i++) {
    v = blake2b(v, { dkLen: 64 });
    out.set(v.subarray(0, 32), i * 32);
  }
  const last = outLen - 32 * r;
  out.set(blake2b(v, { dkLen: last }), r * 32);
  return out;
}

function checkParams(password: Uint8Array, salt: Uint8Array, p: Argon2idParams): void {
  const whole = (n: number, min: number) => Number.isInteger(n) && n >= min;
  if (password.length < 1) throw new Error('Argon2id: the password must not be empty');
  if (salt.length < 8) throw new Error('Argon2id: the salt must be at least 8 bytes');
  if (!whole(p.parallelism, 1) || p.parallelism > 0xffffff) throw new Error('Argon2id: parallelism must be from 1 to 2^24-1');
  if (!whole(p.iterations, 1)) throw new Error('Argon2id: iterations must be at least 1');
  if (!whole(p.hashLength, 4)) throw new Error('Argon2id: the output must be at least 4 bytes');
  if (!whole(p.memoryKib, 8 * p.parallelism)) throw new Error('Argon2id: memory must be at least 8 KiB per lane');
}

type Engine = (password: Uint8Array, salt: Uint8Array, p: Argon2idParams) => Uint8Array;

async function instantiate(): Promise<Engine> {
  const bytes = Uint8Array.from(atob(HASH_WASM_ARGON2_MODULE), (c) => c.charCodeAt(0));
  const { instance } = await WebAssembly.instantiate(bytes);
  const ex = instance.exports as unknown as Argon2Exports;
  const base = ex.Hash_GetBuffer();
  let capacity = INITIAL_BUFFER;

  return (password, salt, p) => {
    const m = p.memoryKib;
    const need = m * BLOCK + BLOCK; // the blocks, then the parameters
    // The module only grows its memory (a smaller size would wrap its
    // unsigned arithmetic), so it is asked only when more is needed.
    if (need > capacity) {
      if (ex.Hash_SetMemorySize(need) !== 0) throw new Error('Argon2id: cannot allocate memory');
      capacity += Math.ceil((need - capacity) / PAGE) * PAGE;
    }
    const view = new Uint8Array(ex.memory.buffer, base, need);
    // The core XORs every new block into what the memory holds, also in the
    // first pass (hash-wasm relies on fresh, zeroed memory): clear it.
    view.fill(0, 0, m * BLOCK);
    const params = concatBytes(le32(p.parallelism), le32(p.hashLength), le32(m), le32(p.iterations), le32(VERSION), le32(TYPE_ID));
    view.set(params, m * BLOCK);
    const h0 = blake2b(concatBytes(params, le32(password.length), password, le32(salt.length), salt, le32(0), le32(0)), {
      dkLen: 64,
    });
    const laneBlocks = Math.floor(m / (p.parallelism * 4)) * 4;
    for (let lane = 0; lane < p.parallelism; lane++) {
      for (let i = 0; i < 2; i++) {
        view.set(hPrime(concatBytes(h0, le32(i), le32(lane)), BLOCK), (lane * laneBlocks + i) * BLOCK);
      }
    }
    ex.Hash_Calculate(0, m);
    // The module leaves the XOR of the lanes' last blocks at the start.
    return hPrime(new Uint8Array(ex.memory.buffer, base, BLOCK).slice(), p.hashLength);
  };
}

let engine: Promise<Engine | null> | null = null;

/** One Argon2id evaluation; after the first call it settles without a task turn. */
export async function argon2id(password: Uint8Array, salt: Uint8Array, params: Argon2idParams): Promise<Uint8Array> {
  checkParams(password, salt, params);
  engine ??= instantiate().catch(() => null);
  const run = await engine;
  if (run) return run(password, salt, params);
  return hashWasmArgon2id({
    password,
    salt,
    parallelism: params.parallelism,
    iterations: params.iterations,
    memorySize: params.memoryKib,
    hashLength: params.hashLength,
    outputType: 'binary',
  });
}
