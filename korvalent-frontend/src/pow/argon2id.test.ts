// The kept-instance Argon2id against hash-wasm's own argon2id() (fresh
// instance per call) and @noble/hashes' pure-JavaScript argon2id, over
// parameter sets that grow and shrink the kept memory, odd lane layouts and
// long outputs, one after another on the same instance.
import { argon2id as nobleArgon2id } from '@noble/hashes/argon2.js';
import { argon2id as hashWasmArgon2id } from 'hash-wasm';
import { describe, expect, it } from 'vitest';

import { hashWasmArgon2Module } from '../../bench/hash-wasm-module.mjs';
import { buildFillModules } from '../../bench/argon2-fill-module.mjs';
import { argon2id, createArgon2idEngine, type Argon2idEngineKind, type Argon2idParams } from './argon2id';
import { ARGON2_FILL_SCALAR_MODULE } from './argon2idFillModule';
import { ARGON2_FILL_SIMD_MODULE } from './argon2idFillSimdModule';
import { HASH_WASM_ARGON2_MODULE, HASH_WASM_ARGON2_VERSION } from './argon2idModule';
import { bytesToHex } from '../shared/encoding';

const password = Uint8Array.from({ length: 90 }, (_, i) => (i * 31 + 7) & 0xff);
const salt = Uint8Array.from([1, 2, 3, 4, 5, 6, 7, 8]);

const reference = async (pw: Uint8Array, s: Uint8Array, p: Argon2idParams) =>
  bytesToHex(
    await hashWasmArgon2id({
      password: pw,
      salt: s,
      parallelism: p.parallelism,
      iterations: p.iterations,
      memorySize: p.memoryKib,
      hashLength: p.hashLength,
      outputType: 'binary',
    }),
  );

describe('argon2id on one kept instance', () => {
  it.each<[string, Argon2idParams]>([
    ['testnet', { memoryKib: 8192, iterations: 1, parallelism: 2, hashLength: 32 }],
    ['production: 64 MiB grows the memory', { memoryKib: 65536, iterations: 3, parallelism: 4, hashLength: 32 }],
    ['testnet again on the larger memory', { memoryKib: 8192, iterations: 1, parallelism: 2, hashLength: 32 }],
    ['test set, one lane', { memoryKib: 1024, iterations: 1, parallelism: 1, hashLength: 32 }],
    ['odd memory and three lanes, two passes', { memoryKib: 1030, iterations: 2, parallelism: 3, hashLength: 32 }],
    ['a 64-byte output', { memoryKib: 256, iterations: 1, parallelism: 2, hashLength: 64 }],
    ['a 100-byte output', { memoryKib: 256, iterations: 1, parallelism: 2, hashLength: 100 }],
  ])('%s', async (_name, params) => {
    const got = bytesToHex(await argon2id(password, salt, params));
    expect(got).toBe(await reference(password, salt, params));
    // A second input right after: nothing of the first hash may linger.
    const other = password.map((b) => b ^ 0x5a);
    expect(bytesToHex(await argon2id(other, salt, params))).toBe(await reference(other, salt, params));
  });

  it('an input longer than the module takes in is hashed with the BLAKE2b steps in JavaScript', async () => {
    const long = new Uint8Array(5000).map((_, i) => i & 0xff);
    const params = { memoryKib: 64, iterations: 1, parallelism: 2, hashLength: 32 };
    expect(bytesToHex(await argon2id(long, salt, params))).toBe(await reference(long, salt, params));
  });

  it('agrees with @noble/hashes and refuses what Argon2 does not allow', async () => {
    const params = { memoryKib: 512, iterations: 2, parallelism: 2, hashLength: 32 };
    const noble = nobleArgon2id(password, salt, { t: 2, m: 512, p: 2, dkLen: 32 });
    expect(bytesToHex(await argon2id(password, salt, params))).toBe(bytesToHex(noble));
    await expect(argon2id(password, salt.subarray(0, 7), params)).rejects.toThrow('salt');
    await expect(argon2id(new Uint8Array(0), salt, params)).rejects.toThrow('password');
    await expect(argon2id(password, salt, { ...params, memoryKib: 15 })).rejects.toThrow('memory');
    await expect(argon2id(password, salt, { ...params, parallelism: 0 })).rejects.toThrow('parallelism');
  });

  it.each<Argon2idEngineKind>(['simd', 'scalar', 'hash-wasm'])('the %s engine on its own instance', async (kind) => {
    const engine = await createArgon2idEngine(kind);
    for (const params of [
      { memoryKib: 8192, iterations: 1, parallelism: 2, hashLength: 32 },
      { memoryKib: 1030, iterations: 3, parallelism: 3, hashLength: 32 },
      { memoryKib: 64, iterations: 1, parallelism: 1, hashLength: 64 },
    ]) {
      expect(bytesToHex(engine(password, salt, params))).toBe(await reference(password, salt, params));
    }
  });

  it('keeps the fill modules that argon2/fill.c builds to', () => {
    const built = buildFillModules();
    expect(built.scalar).toBe(ARGON2_FILL_SCALAR_MODULE);
    expect(built.simd).toBe(ARGON2_FILL_SIMD_MODULE);
  }, 120_000);

  it('uses the very module of the installed hash-wasm', () => {
    const installed = hashWasmArgon2Module();
    expect(HASH_WASM_ARGON2_VERSION).toBe(installed.version);
    expect(HASH_WASM_ARGON2_MODULE).toBe(installed.base64);
  });
});
