// Where the kept module cannot be instantiated, hash-wasm's own argon2id()
// does the work and gives the same hash.
import { argon2id as hashWasmArgon2id } from 'hash-wasm';
import { expect, it, vi } from 'vitest';

import { argon2id } from './argon2id';

vi.mock('./argon2idModule', () => ({ HASH_WASM_ARGON2_MODULE: 'AGFzbQ==', HASH_WASM_ARGON2_VERSION: '0' }));

it('falls back to hash-wasm when the module does not instantiate', async () => {
  const password = new Uint8Array(90).fill(3);
  const salt = new Uint8Array(8).fill(9);
  const expected = await hashWasmArgon2id({ password, salt, parallelism: 2, iterations: 1, memorySize: 64, hashLength: 32, outputType: 'binary' });
  expect(await argon2id(password, salt, { memoryKib: 64, iterations: 1, parallelism: 2, hashLength: 32 })).toEqual(expected);
});
