// Argon2id (RFC 9106, version 0x13, no secret, no associated data) through
// ONE kept WebAssembly instance per page or worker: our own memory-filling
// module (argon2/fill.c, scalar; it needs no cleared memory per hash),
// otherwise hash-wasm's Argon2 module. Its SIMD build is byte-exact too but
// measured slower than the scalar one in WebKitGTK and Chromium (the
// benchmark compares them), so it is not used. hash-wasm's own
// argon2id() instantiates its modules and grows a fresh memory of the full
// size on every call, which costs the miner two to five times its rate; here
// the instance and its memory live as long as the page. Our module also
// does the BLAKE2b steps around the core (H0, the first blocks, the tag):
// done in JavaScript they took about half of a WebKitGTK attempt, and
// allocated on every one. Inputs too long for the module's input area, and
// hash-wasm's module, take those steps with @noble/hashes. Where no module
// can be instantiated, hash-wasm's argon2id() does the work. Each module
// (and hash-wasm itself) is loaded when an engine is first made from it, so
// a page that never mines, or mines in its workers, does not carry them.
import { blake2b } from '@noble/hashes/blake2.js';

import { concatBytes } from '../shared/encoding';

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

/** One Argon2id evaluation on a kept instance (parameters already checked). */
export type Argon2idEngine = (password: Uint8Array, salt: Uint8Array, p: Argon2idParams) => Uint8Array;
type Engine = Argon2idEngine;

const moduleBytes = (base64: string) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));

const initialBlocks = (password: Uint8Array, salt: Uint8Array, p: Argon2idParams) => {
  const params = concatBytes(le32(p.parallelism), le32(p.hashLength), le32(p.memoryKib), le32(p.iterations), le32(VERSION), le32(TYPE_ID));
  const h0 = blake2b(concatBytes(params, le32(password.length), password, le32(salt.length), salt, le32(0), le32(0)), { dkLen: 64 });
  return { params, block: (lane: number, i: number) => hPrime(concatBytes(h0, le32(i), le32(lane)), BLOCK) };
};

interface FillExports {
  memory: WebAssembly.Memory;
  _initialize?(): void;
  /** The block area for that many blocks (0 when memory cannot grow). */
  buffer(blocks: number): number;
  /** Fills the memory from each lane's first two blocks; returns the XOR of the lanes' last blocks. */
  fill(blocks: number, lanes: number, passes: number): number;
  /** Where H0's input goes and the tag comes back (IO_BYTES each at most). */
  io?(): number;
  /** The whole hash from H0's input at io(); returns where the tag is (0 when memory cannot grow). */
  hash?(inputLength: number, blocks: number, lanes: number, passes: number, outLength: number): number;
}

const IO_BYTES = 4096;

async function fillEngine(base64: string): Promise<Engine> {
  const { instance } = await WebAssembly.instantiate(moduleBytes(base64));
  const ex = instance.exports as unknown as FillExports;
  ex._initialize?.();
  const io = ex.io?.() ?? 0;
  return (password, salt, p) => {
    const lanes = p.parallelism;
    const laneBlocks = Math.floor(p.memoryKib / (lanes * 4)) * 4;
    const blocks = laneBlocks * lanes;
    const inputLength = 24 + 4 + password.length + 4 + salt.length + 8;
    if (ex.hash && io !== 0 && inputLength <= IO_BYTES && p.hashLength <= IO_BYTES) {
      // H0's input is written straight into the module's memory, which
      // computes H0, the first blocks, the filling and the tag: an attempt
      // allocates nothing but the returned tag.
      const at = new DataView(ex.memory.buffer, io, inputLength);
      const fields = [p.parallelism, p.hashLength, p.memoryKib, p.iterations, VERSION, TYPE_ID, password.length];
      fields.forEach((value, i) => at.setUint32(i * 4, value, true));
      const bytes = new Uint8Array(ex.memory.buffer, io, inputLength);
      bytes.set(password, 28);
      at.setUint32(28 + password.length, salt.length, true);
      bytes.set(salt, 32 + password.length);
      at.setUint32(inputLength - 8, 0, true);
      at.setUint32(inputLength - 4, 0, true);
      const tag = ex.hash(inputLength, blocks, lanes, p.iterations, p.hashLength);
      if (tag === 0) throw new Error('Argon2id: cannot allocate memory');
      return new Uint8Array(ex.memory.buffer, tag, p.hashLength).slice();
    }
    const base = ex.buffer(blocks);
    if (base === 0) throw new Error('Argon2id: cannot allocate memory');
    // The first pass overwrites every block, so the memory is not cleared.
    const view = new Uint8Array(ex.memory.buffer, base, blocks * BLOCK);
    const init = initialBlocks(password, salt, p);
    for (let lane = 0; lane < lanes; lane++) {
      for (let i = 0; i < 2; i++) view.set(init.block(lane, i), (lane * laneBlocks + i) * BLOCK);
    }
    const last = ex.fill(blocks, lanes, p.iterations);
    return hPrime(new Uint8Array(ex.memory.buffer, last, BLOCK).slice(), p.hashLength);
  };
}

// (module (func (result v128) (v128.const i32x4 0 0 0 0)))
const SIMD_PROBE = Uint8Array.from([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 22, 1, 20, 0, 253, 12, ...new Array<number>(16).fill(0), 11,
]);

/** Whether the engine runs WebAssembly SIMD. */
export const hasWasmSimd = (): boolean => {
  try {
    return WebAssembly.validate(SIMD_PROBE);
  } catch {
    return false;
  }
};

export type Argon2idEngineKind = 'simd' | 'scalar' | 'hash-wasm';

/** A kept instance of one of the engines (the benchmark compares them). */
export function createArgon2idEngine(kind: Argon2idEngineKind): Promise<Engine> {
  if (kind === 'simd') return import('./argon2idFillSimdModule').then((m) => fillEngine(m.ARGON2_FILL_SIMD_MODULE));
  if (kind === 'scalar') return import('./argon2idFillModule').then((m) => fillEngine(m.ARGON2_FILL_SCALAR_MODULE));
  return hashWasmEngine();
}

async function hashWasmEngine(): Promise<Engine> {
  const { HASH_WASM_ARGON2_MODULE } = await import('./argon2idModule');
  const { instance } = await WebAssembly.instantiate(moduleBytes(HASH_WASM_ARGON2_MODULE));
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
    const init = initialBlocks(password, salt, p);
    view.set(init.params, m * BLOCK);
    const laneBlocks = Math.floor(m / (p.parallelism * 4)) * 4;
    for (let lane = 0; lane < p.parallelism; lane++) {
      for (let i = 0; i < 2; i++) view.set(init.block(lane, i), (lane * laneBlocks + i) * BLOCK);
    }
    ex.Hash_Calculate(0, m);
    // The module leaves the XOR of the lanes' last blocks at the start.
    return hPrime(new Uint8Array(ex.memory.buffer, base, BLOCK).slice(), p.hashLength);
  };
}

async function preferredEngine(): Promise<Engine | null> {
  try {
    return await createArgon2idEngine('scalar');
  } catch {
    return createArgon2idEngine('hash-wasm').catch(() => null);
  }
}

let engine: Promise<Engine | null> | null = null;

/** One Argon2id evaluation; after the first call it settles without a task turn. */
export async function argon2id(password: Uint8Array, salt: Uint8Array, params: Argon2idParams): Promise<Uint8Array> {
  checkParams(password, salt, params);
  engine ??= preferredEngine();
  const run = await engine;
  if (run) return run(password, salt, params);
  const { argon2id: hashWasmArgon2id } = await import('hash-wasm');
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
