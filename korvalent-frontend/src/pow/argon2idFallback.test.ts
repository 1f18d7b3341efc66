// Where no kept module can be instantiated, hash-wasm's own argon2id()
// does the work and gives the same hash as an independent implementation.
import { argon2id as nobleArgon2id } from '@noble/hashes/argon2.js';
import { argon2id as hashWasmArgon2id } from 'hash-wasm';
import { expect, it, vi } from 'vitest';

import { argon2id } from './argon2id';

// Neither kept module instantiates.
vi.mock('./argon2idModule', () => ({ HASH_WASM_ARGON2_MODULE: 'AGFzbQ==', HASH_WASM_ARGON2_VERSION: '0' }));
vi.mock('./argon2idFillModule', () => ({ ARGON2_FILL_SCALAR_MODULE: 'AGFzbQ==' }));
vi.mock('hash-wasm', async (original) => {
  const real = await original<typeof import('hash-wasm')>();
  return { ...real, argon2id: vi.fn(real.argon2id) };
});

it('falls back to hash-wasm when the module does not instantiate', async () => {
  const password = new Uint8Array(90).fill(3);
  const salt = new Uint8Array(8).fill(9);
  const params = { memoryKib: 64, iterations: 1, parallelism: 2, hashLength: 32 };
  expect(await argon2id(password, salt, params)).toEqual(nobleArgon2id(password, salt, { t: 1, m: 64, p: 2, dkLen: 32 }));
  // The fallback itself computed it, once per call.
  await argon2id(password.map((b) => b ^ 1), salt, params);
  expect(vi.mocked(hashWasmArgon2id)).toHaveBeenCalledTimes(2);
  expect(vi.mocked(hashWasmArgon2id).mock.calls[0][0]).toMatchObject({ password, salt, parallelism: 2, iterations: 1, memorySize: 64, hashLength: 32 });
});
