// The built WebAssembly core in Node: known answers, error texts and their
// order, BigInt values and object lifetimes.
import { createHash, randomBytes } from 'node:crypto';

import { ed25519 } from '@noble/curves/ed25519.js';
import { beforeAll, describe, expect, it, vi } from 'vitest';

import { bindKorvalentWasm } from './glue';
import type { RawKorvalentModule } from './raw';
import { loadBuiltModule, loadBuiltRawModule } from './testing/built-module';
import type { KorvalentWasm } from './types';

let wasm: KorvalentWasm;
beforeAll(async () => {
  wasm = await loadBuiltModule();
});

const hex = (b: Uint8Array): string => Buffer.from(b).toString('hex');
const unhex = (s: string): Uint8Array => new Uint8Array(Buffer.from(s, 'hex'));
const text = (s: string): Uint8Array => new TextEncoder().encode(s);
const sha256Node = (b: Uint8Array): Uint8Array => new Uint8Array(createHash('sha256').update(b).digest());

// What a call threw: the module throws its input errors as plain strings.
function thrown(fn: () => unknown): unknown {
  try {
    fn();
  } catch (e) {
    return e;
  }
  throw new Error('expected a throw');
}

function powMessage(key: Uint8Array, timestamp: bigint, nonce: bigint): Uint8Array {
  const msg = new Uint8Array(48);
  msg.set(key, 0);
  const view = new DataView(msg.buffer);
  view.setBigUint64(32, timestamp, true);
  view.setBigUint64(40, nonce, true);
  return msg;
}

const key32 = new Uint8Array(32).map((_, i) => i + 1);

describe('constants', () => {
  it('reports the version, the default difficulty and the decay constants', () => {
    expect(wasm.version()).toBe('0.1.0');
    expect(wasm.getDefaultIdentityPowDifficulty()).toBe(20);
    expect(wasm.getDecayFloorSecs()).toBe(172800n);
    expect(wasm.getHalfLifeSecs()).toBe(604800n);
    expect(wasm.getDecayThreshold()).toBe(0.0625);
  });
});

describe('hashes', () => {
  const vectors: [string, string][] = [
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
    [
      'abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq',
      '248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1',
    ],
  ];

  it.each(vectors)('sha256 and content_id of %j', (input, digest) => {
    expect(hex(wasm.sha256(text(input)))).toBe(digest);
    expect(wasm.content_id(text(input))).toBe(`sha256:${digest}`);
  });

  it('double_sha256 is SHA-256 of SHA-256, for lengths across block boundaries', () => {
    for (const len of [0, 1, 55, 56, 63, 64, 65, 1000, 100_000]) {
      const data = randomBytes(len);
      expect(hex(wasm.double_sha256(data))).toBe(hex(sha256Node(sha256Node(data))));
      expect(hex(wasm.sha256(data))).toBe(hex(sha256Node(data)));
    }
  });
});

describe('key pairs and signatures', () => {
  // RFC 8032 section 7.1: tests 1, 2, 3 and SHA(abc).
  const rfc8032: [string, string, string, string][] = [
    [
      '9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60',
      'd75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a',
      '',
      'e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b',
    ],
    [
      '4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb',
      '3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c',
      '72',
      '92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00',
    ],
    [
      'c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7',
      'fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025',
      'af82',
      '6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a',
    ],
    [
      '833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42',
      'ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf',
      'ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f',
      'dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704',
    ],
  ];

  it.each(rfc8032)('RFC 8032 vector with seed %s', (seed, publicKey, message, signature) => {
    const kp = wasm.WasmKeypair.fromSeed(unhex(seed));
    expect(hex(kp.publicKey())).toBe(publicKey);
    expect(hex(kp.seed())).toBe(seed);
    expect(hex(kp.sign(unhex(message)))).toBe(signature);
    expect(kp.address()).toBe(wasm.encode_address(unhex(publicKey)));
    expect(wasm.verify_signature(unhex(publicKey), unhex(message), unhex(signature))).toBe(true);
    kp.free();
  });

  it('agrees with @noble/curves on random seeds and messages', () => {
    for (let i = 0; i < 300; i++) {
      const seed = randomBytes(32);
      const message = randomBytes(i % 200);
      const kp = wasm.WasmKeypair.fromSeed(seed);
      const sig = kp.sign(message);
      expect(hex(kp.publicKey())).toBe(hex(ed25519.getPublicKey(seed)));
      expect(hex(sig)).toBe(hex(ed25519.sign(message, seed)));
      expect(ed25519.verify(sig, message, kp.publicKey())).toBe(true);
      const bad = sig.slice();
      bad[i % 64] ^= 1 << (i % 8);
      expect(wasm.verify_signature(kp.publicKey(), message, bad)).toBe(false);
      kp.free();
    }
  });

  it('makes random key pairs that sign and verify', () => {
    const a = new wasm.WasmKeypair();
    const b = new wasm.WasmKeypair();
    expect(a).toBeInstanceOf(wasm.WasmKeypair);
    expect(hex(a.seed())).not.toBe(hex(b.seed()));
    const msg = text('hello');
    expect(wasm.verify_signature(a.publicKey(), msg, a.sign(msg))).toBe(true);
    expect(wasm.verify_signature(b.publicKey(), msg, a.sign(msg))).toBe(false);
    // The seed alone rebuilds the same key, signatures and address.
    const again = wasm.WasmKeypair.fromSeed(a.seed());
    expect(hex(again.publicKey())).toBe(hex(a.publicKey()));
    expect(hex(again.sign(msg))).toBe(hex(a.sign(msg)));
    expect(again.address()).toBe(a.address());
    for (const k of [a, b, again]) k.free();
  });

  it('verify_signature never throws and refuses malformed input', () => {
    const kp = wasm.WasmKeypair.fromSeed(key32);
    const msg = text('m');
    const sig = kp.sign(msg);
    const cases: [string, Uint8Array, Uint8Array][] = [
      ['31-byte key', kp.publicKey().slice(0, 31), sig],
      ['33-byte key', new Uint8Array([...kp.publicKey(), 0]), sig],
      ['63-byte signature', kp.publicKey(), sig.slice(0, 63)],
      ['65-byte signature', kp.publicKey(), new Uint8Array([...sig, 0])],
      ['key that is no point', new Uint8Array(32).fill(0xff).fill(0x7f, 31), sig],
      ['empty key and signature', new Uint8Array(0), new Uint8Array(0)],
    ];
    for (const [name, key, signature] of cases) {
      expect(wasm.verify_signature(key, msg, signature), name).toBe(false);
    }
    kp.free();
  });

  it('returns copies: changing a returned array changes nothing inside', () => {
    const kp = wasm.WasmKeypair.fromSeed(key32);
    const pk = kp.publicKey();
    pk.fill(0);
    expect(hex(kp.publicKey())).not.toBe(hex(pk));
    kp.free();
  });
});

describe('addresses', () => {
  it('encodes a zero key as vx1 and 53 q plus the checksum, and decodes it back', () => {
    const addr = wasm.encode_address(new Uint8Array(32));
    expect(addr).toBe('vx1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq33r6u0');
    expect(hex(wasm.decode_address(addr))).toBe('00'.repeat(32));
  });

  it('round-trips random keys', () => {
    for (let i = 0; i < 100; i++) {
      const key = randomBytes(32);
      const addr = wasm.encode_address(key);
      expect(addr).toMatch(/^vx1q[qpzr][a-z0-9]{57}$/);
      expect(hex(wasm.decode_address(addr))).toBe(hex(key));
      expect(wasm.is_valid_address(addr)).toBe(true);
    }
  });

  // Each text breaks one rule; the first failing check names the error.
  const decodeCases: [string, string, string][] = [
    ['empty text', '', "Invalid address: Bech32 error: missing separator '1'"],
    [
      'bad checksum',
      'vx1qqrswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswruk4c7',
      'Invalid address: Bech32 error: invalid checksum',
    ],
    ['non-ASCII text', 'vx1qé', 'Invalid address: Bech32 error: invalid character'],
    [
      'other prefix',
      'sp1qqrswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswwtq8qc',
      "Invalid address: Invalid prefix: expected 'vx', got 'sp'",
    ],
    [
      'other prefix and version 1 (prefix first)',
      'vxx1qyrswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswpc8qursw4wx909',
      "Invalid address: Invalid prefix: expected 'vx', got 'vxx'",
    ],
    ['non-zero padding', 'vx1qpmwde5z', 'Invalid address: Bech32 error: invalid padding'],
    ['no payload', 'vx1tmvx4v', 'Invalid address: Empty address data'],
    [
      'version 1',
      'vx1qyrswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswerr2md',
      'Invalid address: Unsupported version: 1',
    ],
    ['4-byte payload', 'vx1qqqsyqcyc7tjh', 'Invalid address: Invalid length: expected 33 bytes, got 4'],
    [
      '34-byte payload',
      'vx1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqldwvvw',
      'Invalid address: Invalid length: expected 33 bytes, got 34',
    ],
  ];

  it.each(decodeCases)('decode_address: %s', (_name, address, error) => {
    expect(thrown(() => wasm.decode_address(address))).toBe(error);
    expect(wasm.is_valid_address(address)).toBe(false);
  });

  it('accepts a Bech32 checksum and an all upper-case text', () => {
    const key = '07'.repeat(32);
    expect(hex(wasm.decode_address('vx1qqrswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswkqxeac'))).toBe(key);
    const upper = 'vx1qqrswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswruk4c6'.toUpperCase();
    expect(hex(wasm.decode_address(upper))).toBe(key);
  });

  it('refuses keys that are not 32 bytes with the key text', () => {
    for (const len of [0, 31, 33]) {
      expect(thrown(() => wasm.encode_address(new Uint8Array(len)))).toBe(
        `Invalid public key: Public key must be 32 bytes, got ${len}`,
      );
    }
    expect(thrown(() => wasm.WasmKeypair.fromSeed(new Uint8Array(16)))).toBe(
      'Invalid public key: Seed must be 32 bytes, got 16',
    );
    expect(wasm.is_valid_address('')).toBe(false);
  });
});

describe('leading zeros and difficulty', () => {
  const cases: [string, Uint8Array, number][] = [
    ['empty', new Uint8Array(0), 0],
    ['32 zero bytes', new Uint8Array(32), 256],
    ['00 0f', new Uint8Array([0x00, 0x0f]), 12],
    ['80', new Uint8Array([0x80]), 0],
    ['00 00 01', new Uint8Array([0, 0, 1]), 23],
  ];
  it.each(cases)('leading_zeros of %s', (_name, bytes, bits) => {
    expect(wasm.leading_zeros(bytes)).toBe(bits);
    expect(wasm.verify_pow_difficulty(bytes, bits)).toBe(true);
    if (bits < 255) expect(wasm.verify_pow_difficulty(bytes, bits + 1)).toBe(false);
  });

  it('uses only the low 8 bits of a difficulty', () => {
    const hash = new Uint8Array([0x00, 0x00, 0x0f]); // 20 leading zero bits
    expect(wasm.verify_pow_difficulty(hash, 276)).toBe(true); // 276 acts as 20
    expect(wasm.verify_pow_difficulty(hash, 277)).toBe(false);
    expect(wasm.estimateMiningTime(276)).toBe(wasm.estimateMiningTime(20));
  });
});

describe('identity proof of work', () => {
  it('mines the first qualifying nonce with the current time', () => {
    const before = BigInt(Math.floor(Date.now() / 1000));
    const sol = wasm.mine_identity_pow(key32, 10);
    const after = BigInt(Math.floor(Date.now() / 1000));
    expect(sol).toBeInstanceOf(wasm.WasmPowSolution);
    expect(typeof sol.nonce).toBe('bigint');
    expect(sol.attempts).toBe(sol.nonce + 1n);
    expect(sol.timestamp >= before && sol.timestamp <= after).toBe(true);
    const hash = sha256Node(powMessage(key32, sol.timestamp, sol.nonce));
    expect(hex(sol.hash())).toBe(hex(hash));
    expect(sol.leadingZeros()).toBe(wasm.leading_zeros(hash));
    expect(sol.leadingZeros()).toBeGreaterThanOrEqual(10);
    for (let n = 0n; n < sol.nonce; n++) {
      expect(wasm.leading_zeros(sha256Node(powMessage(key32, sol.timestamp, n)))).toBeLessThan(10);
    }
    expect(wasm.verify_identity_pow(key32, sol.timestamp, sol.nonce, 10)).toBe(true);
    expect(hex(wasm.verifyIdentityPowWithHash(key32, sol.timestamp, sol.nonce, 10)!)).toBe(hex(hash));
    expect(sol.elapsedMs).toBeGreaterThanOrEqual(0);
    sol.free();
  });

  it('computes the hash rate from the writable elapsed time', () => {
    const sol = wasm.mine_identity_pow(key32, 4);
    sol.elapsedMs = 2;
    expect(sol.elapsedMs).toBe(2);
    expect(sol.hashRate()).toBe(Number(sol.attempts) / 0.002);
    sol.elapsedMs = 0;
    expect(sol.hashRate()).toBe(0);
    sol.elapsedMs = -5;
    expect(sol.hashRate()).toBe(0);
    sol.free();
  });

  // Checked in this order: key length, difficulty range, then the limit.
  const errorCases: [string, () => unknown, string][] = [
    [
      '31-byte key with a bad difficulty',
      () => wasm.mine_identity_pow(key32.slice(0, 31), 0),
      'Invalid public key: Public key must be 32 bytes, got 31',
    ],
    [
      '31-byte key with a limit',
      () => wasm.mineIdentityPowWithLimit(key32.slice(0, 31), 20, 0n),
      'Invalid public key: Public key must be 32 bytes, got 31',
    ],
    ['difficulty 0', () => wasm.mine_identity_pow(key32, 0), 'Difficulty 0 out of range [1, 64]'],
    ['difficulty 65', () => wasm.mine_identity_pow(key32, 65), 'Difficulty 65 out of range [1, 64]'],
    ['difficulty 256 (low 8 bits: 0)', () => wasm.mine_identity_pow(key32, 256), 'Difficulty 0 out of range [1, 64]'],
    [
      'difficulty range before the limit',
      () => wasm.mineIdentityPowWithLimit(key32, 65, 0n),
      'Difficulty 65 out of range [1, 64]',
    ],
    [
      'difficulty 64 is in range and meets the limit',
      () => wasm.mineIdentityPowWithLimit(key32, 64, 1000n),
      'PoW failed after 1000 attempts at difficulty 64',
    ],
    [
      'a limit of 0',
      () => wasm.mineIdentityPowWithLimit(key32, 1, 0n),
      'PoW failed after 0 attempts at difficulty 1',
    ],
    [
      'a start nonce above 2^63 stops at the top of the nonce space',
      () => wasm.mineIdentityPowWithLimit(key32, 64, 1000n, (1n << 64n) - 4n),
      'PoW failed after 3 attempts at difficulty 64',
    ],
  ];
  it.each(errorCases)('%s', (_name, fn, error) => {
    const e = thrown(fn);
    expect(typeof e).toBe('string');
    expect(e).toBe(error);
  });

  it('stops at the limit or returns a solution within it', () => {
    // 10,000 attempts at difficulty 20 find a proof about once in a hundred
    // timestamps; either outcome must be exact.
    try {
      const sol = wasm.mineIdentityPowWithLimit(key32, 20, 10_000n);
      expect(sol.attempts <= 10_000n).toBe(true);
      expect(sol.leadingZeros()).toBeGreaterThanOrEqual(20);
      sol.free();
    } catch (e) {
      expect(e).toBe('PoW failed after 10000 attempts at difficulty 20');
    }
  });

  it('verifies without throwing', () => {
    expect(wasm.verify_identity_pow(key32, 123n, 456n, 0)).toBe(true);
    expect(wasm.verify_identity_pow(key32, 0n, 0n, 0)).toBe(true);
    expect(wasm.verify_identity_pow(key32.slice(0, 31), 123n, 456n, 0)).toBe(false);
    expect(wasm.verifyIdentityPowWithHash(key32.slice(0, 31), 123n, 456n, 0)).toBeUndefined();
    expect(wasm.verify_identity_pow(key32, 123n, 456n, 255)).toBe(false);
    expect(wasm.verifyIdentityPowWithHash(key32, 123n, 456n, 255)).toBeUndefined();
    // The largest 64-bit values reach the message unchanged.
    const max = (1n << 64n) - 1n;
    const hash = wasm.verifyIdentityPowWithHash(key32, max, max, 0)!;
    expect(hex(hash)).toBe(hex(sha256Node(powMessage(key32, max, max))));
  });

  it('estimates mining time', () => {
    expect(wasm.estimateMiningTime(20)).toBe(2.097152);
    expect(wasm.estimateMiningTime(20, null)).toBe(2.097152);
    expect(wasm.estimateMiningTime(10, 1024)).toBe(1);
    expect(wasm.estimateMiningTime(8, 0)).toBe(Infinity);
  });
});

describe('object lifetimes', () => {
  it('free() is idempotent and a freed object refuses further use', () => {
    const kp = wasm.WasmKeypair.fromSeed(key32);
    kp.free();
    kp.free();
    const e = thrown(() => kp.publicKey());
    expect(e).toBeInstanceOf(Error);
    const state = wasm.calculate_decay(0n, 0n, 1n);
    state.free();
    expect(() => state.currentHeat).toThrow(/freed/);
  });

  it('the solution and state classes cannot be made from the page', () => {
    const Solution = wasm.WasmPowSolution as unknown as new () => unknown;
    expect(() => new Solution()).toThrow(TypeError);
  });

  it('the finaliser frees what the page drops, and free() is never repeated by it', async () => {
    const gc = (globalThis as { gc?: () => void }).gc;
    expect(gc, 'the tests run with --expose-gc').toBeTypeOf('function');
    const raw = await loadBuiltRawModule();
    const freed: number[] = [];
    const counting = Object.create(raw) as RawKorvalentModule;
    counting._kv_keypair_free = (ptr) => {
      freed.push(ptr);
      raw._kv_keypair_free(ptr);
    };
    const m = bindKorvalentWasm(counting);
    const kept = m.WasmKeypair.fromSeed(key32);
    kept.free();
    for (let i = 0; i < 10; i++) m.WasmKeypair.fromSeed(key32).address();
    for (let round = 0; round < 100 && freed.length < 11; round++) {
      gc!();
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    expect(freed.length).toBe(11);
  });
});

describe('internal failures', () => {
  // A trap inside the module cannot be provoked through its interface, so
  // one export of the real module is made to trap.
  async function trappingModule(): Promise<KorvalentWasm> {
    const raw = await loadBuiltRawModule();
    const trapping = Object.create(raw) as RawKorvalentModule;
    trapping._kv_sha256 = () => {
      throw new WebAssembly.RuntimeError('unreachable');
    };
    return bindKorvalentWasm(trapping);
  }

  it('reach the console once init() has run, input errors do not', async () => {
    const m = await trappingModule();
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      expect(() => m.sha256(new Uint8Array(1))).toThrow(WebAssembly.RuntimeError);
      expect(spy).not.toHaveBeenCalled();
      m.init();
      m.init();
      expect(() => m.sha256(new Uint8Array(1))).toThrow(WebAssembly.RuntimeError);
      expect(spy).toHaveBeenCalledTimes(1);
      expect(String(spy.mock.calls[0][0])).toMatch(/internal failure: RuntimeError: unreachable/);
      expect(thrown(() => m.decode_address('x'))).toBe("Invalid address: Bech32 error: missing separator '1'");
      expect(spy).toHaveBeenCalledTimes(1);
    } finally {
      spy.mockRestore();
    }
  });
});
