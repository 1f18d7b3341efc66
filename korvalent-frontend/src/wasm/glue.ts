// Turns the module's C interface into its JavaScript interface (types.ts):
// copies bytes and texts through module memory, widens 64-bit results to
// unsigned BigInt, throws the module's error texts as plain strings, and
// ties the objects that live in module memory to free() and a finaliser.
import type { Ptr, RawKorvalentModule } from './raw';
import type {
  KorvalentWasm,
  ModuleOnlyClass,
  WasmDecayState,
  WasmKeypair,
  WasmKeypairConstructor,
  WasmPowSolution,
} from './types';

const ERROR_CAPACITY = 256; // the module's error texts are at most 255 bytes
const ADDRESS_LENGTH = 62;
const CONTENT_ID_LENGTH = 71;
const U64_MAX = (1n << 64n) - 1n;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// Using an object after free() is the caller's mistake, not a failure of the
// module, so it is not reported as one.
class FreedObjectError extends Error {}

// Objects that the module hands out keep their memory until free() or until
// the page drops them, whichever comes first.
class Handle {
  private ptr: Ptr;
  constructor(
    ptr: Ptr,
    private readonly kind: string,
    private readonly release: (ptr: Ptr) => void,
    private readonly registry: FinalizationRegistry<Ptr>,
    owner: object,
  ) {
    this.ptr = ptr;
    registry.register(owner, ptr, this);
  }

  get(): Ptr {
    if (this.ptr === 0) throw new FreedObjectError(`${this.kind} has already been freed`);
    return this.ptr;
  }

  free(): void {
    if (this.ptr === 0) return;
    const ptr = this.ptr;
    this.ptr = 0;
    this.registry.unregister(this);
    this.release(ptr);
  }
}

const PRIVATE = Symbol('korvalent-wasm-internal');

export function bindKorvalentWasm(raw: RawKorvalentModule): KorvalentWasm {
  let hookInstalled = false;

  // An internal failure (a trap, an abort) is no input error: it reaches the
  // caller as the error object it is, and the console hears of it.
  const reportInternal = (e: unknown): void => {
    if (!hookInstalled || typeof e === 'string' || e instanceof FreedObjectError) return;
    const stack = e instanceof Error && e.stack ? e.stack : String(e);
    console.error(`korvalent_wasm: internal failure: ${String(e)}\n${stack}`);
  };

  // Scratch allocations for one call, released when it returns.
  class Scratch {
    private readonly ptrs: Ptr[] = [];
    alloc(size: number): Ptr {
      const ptr = raw._malloc(Math.max(size, 1));
      if (ptr === 0) throw new Error('korvalent_wasm: out of memory');
      this.ptrs.push(ptr);
      return ptr;
    }
    bytes(data: Uint8Array | ArrayLike<number>): [Ptr, number] {
      const ptr = this.alloc(data.length);
      raw.HEAPU8.set(data, ptr);
      return [ptr, data.length];
    }
    text(s: string): [Ptr, number] {
      return this.bytes(encoder.encode(s));
    }
    release(): void {
      for (const ptr of this.ptrs) raw._free(ptr);
    }
  }

  const call = <T>(body: (s: Scratch) => T): T => {
    const scratch = new Scratch();
    try {
      return body(scratch);
    } catch (e) {
      reportInternal(e);
      throw e;
    } finally {
      scratch.release();
    }
  };

  const copyOut = (ptr: Ptr, len: number): Uint8Array => raw.HEAPU8.slice(ptr, ptr + len);
  const readText = (ptr: Ptr, maxLen: number): string => {
    const heap = raw.HEAPU8;
    let end = ptr;
    while (end < ptr + maxLen && heap[end] !== 0) end++;
    return decoder.decode(heap.subarray(ptr, end));
  };
  const u64 = (v: bigint): bigint => BigInt.asUintN(64, v);
  const difficulty8 = (d: number): number => d & 0xff;

  // --- key pairs ---

  const keyRegistry = new FinalizationRegistry<Ptr>((ptr) => raw._kv_keypair_free(ptr));

  class Keypair implements WasmKeypair {
    private readonly handle: Handle;

    constructor(token?: typeof PRIVATE, ptr?: Ptr) {
      const p = token === PRIVATE && ptr !== undefined ? ptr : call(() => raw._kv_keypair_random());
      this.handle = new Handle(p, 'WasmKeypair', raw._kv_keypair_free, keyRegistry, this);
    }

    static fromSeed(seed: Uint8Array): WasmKeypair {
      return call((s) => {
        const [ptr, len] = s.bytes(seed);
        const error = s.alloc(ERROR_CAPACITY);
        const key = raw._kv_keypair_from_seed(ptr, len, error);
        if (key === 0) throw readText(error, ERROR_CAPACITY);
        return new Keypair(PRIVATE, key);
      });
    }

    publicKey(): Uint8Array {
      return call((s) => {
        const out = s.alloc(32);
        raw._kv_keypair_public_key(this.handle.get(), out);
        return copyOut(out, 32);
      });
    }

    seed(): Uint8Array {
      return call((s) => {
        const out = s.alloc(32);
        raw._kv_keypair_seed(this.handle.get(), out);
        return copyOut(out, 32);
      });
    }

    sign(message: Uint8Array): Uint8Array {
      return call((s) => {
        const [ptr, len] = s.bytes(message);
        const out = s.alloc(64);
        raw._kv_keypair_sign(this.handle.get(), ptr, len, out);
        return copyOut(out, 64);
      });
    }

    address(): string {
      return call((s) => {
        const out = s.alloc(ADDRESS_LENGTH + 1);
        raw._kv_keypair_address(this.handle.get(), out);
        return readText(out, ADDRESS_LENGTH);
      });
    }

    free(): void {
      this.handle.free();
    }
  }

  // --- proof-of-work solutions ---

  const powRegistry = new FinalizationRegistry<Ptr>((ptr) => raw._kv_pow_free(ptr));

  class PowSolution implements WasmPowSolution {
    private readonly handle: Handle;

    constructor(token: typeof PRIVATE, ptr: Ptr) {
      if (token !== PRIVATE) throw new TypeError('WasmPowSolution is made by the miner');
      this.handle = new Handle(ptr, 'WasmPowSolution', raw._kv_pow_free, powRegistry, this);
    }

    get nonce(): bigint {
      return u64(raw._kv_pow_nonce(this.handle.get()));
    }
    get attempts(): bigint {
      return u64(raw._kv_pow_attempts(this.handle.get()));
    }
    get timestamp(): bigint {
      return u64(raw._kv_pow_timestamp(this.handle.get()));
    }
    get elapsedMs(): number {
      return raw._kv_pow_elapsed_ms(this.handle.get());
    }
    set elapsedMs(ms: number) {
      raw._kv_pow_set_elapsed_ms(this.handle.get(), ms);
    }

    hash(): Uint8Array {
      return call((s) => {
        const out = s.alloc(32);
        raw._kv_pow_hash(this.handle.get(), out);
        return copyOut(out, 32);
      });
    }
    leadingZeros(): number {
      return raw._kv_pow_leading_zeros(this.handle.get());
    }
    hashRate(): number {
      return raw._kv_pow_hash_rate(this.handle.get());
    }
    free(): void {
      this.handle.free();
    }
  }

  const mine = (
    publicKey: Uint8Array,
    difficulty: number,
    maxAttempts: bigint,
    startNonce: bigint,
  ): WasmPowSolution =>
    call((s) => {
      const [ptr, len] = s.bytes(publicKey);
      const error = s.alloc(ERROR_CAPACITY);
      const sol = raw._kv_mine_identity_pow(
        ptr,
        len,
        difficulty8(difficulty),
        maxAttempts,
        startNonce,
        error,
      );
      if (sol === 0) throw readText(error, ERROR_CAPACITY);
      return new PowSolution(PRIVATE, sol);
    });

  const verifyPow = (
    publicKey: Uint8Array,
    timestamp: bigint,
    nonce: bigint,
    difficulty: number,
    wantHash: boolean,
  ): Uint8Array | boolean =>
    call((s) => {
      const [ptr, len] = s.bytes(publicKey);
      const hash = wantHash ? s.alloc(32) : 0;
      const ok =
        raw._kv_verify_identity_pow(ptr, len, timestamp, nonce, difficulty8(difficulty), hash) === 1;
      if (!wantHash) return ok;
      return ok ? copyOut(hash, 32) : false;
    });

  // --- decay states ---

  const decayRegistry = new FinalizationRegistry<Ptr>((ptr) => raw._kv_decay_free(ptr));

  class DecayState implements WasmDecayState {
    private readonly handle: Handle;

    constructor(token: typeof PRIVATE, ptr: Ptr) {
      if (token !== PRIVATE) throw new TypeError('WasmDecayState is made by calculate_decay');
      this.handle = new Handle(ptr, 'WasmDecayState', raw._kv_decay_free, decayRegistry, this);
    }

    get currentHeat(): number {
      return raw._kv_decay_current_heat(this.handle.get());
    }
    set currentHeat(v: number) {
      raw._kv_decay_set_current_heat(this.handle.get(), v);
    }
    get isDecayed(): boolean {
      return raw._kv_decay_is_decayed(this.handle.get()) !== 0;
    }
    set isDecayed(v: boolean) {
      raw._kv_decay_set_is_decayed(this.handle.get(), v ? 1 : 0);
    }
    get isProtected(): boolean {
      return raw._kv_decay_is_protected(this.handle.get()) !== 0;
    }
    set isProtected(v: boolean) {
      raw._kv_decay_set_is_protected(this.handle.get(), v ? 1 : 0);
    }
    get halfLivesElapsed(): number {
      return raw._kv_decay_half_lives_elapsed(this.handle.get());
    }
    set halfLivesElapsed(v: number) {
      raw._kv_decay_set_half_lives_elapsed(this.handle.get(), v);
    }
    get ageSeconds(): bigint {
      return u64(raw._kv_decay_age_seconds(this.handle.get()));
    }
    set ageSeconds(v: bigint) {
      raw._kv_decay_set_age_seconds(this.handle.get(), v);
    }
    get timeSinceEngagement(): bigint {
      return u64(raw._kv_decay_time_since_engagement(this.handle.get()));
    }
    set timeSinceEngagement(v: bigint) {
      raw._kv_decay_set_time_since_engagement(this.handle.get(), v);
    }

    description(): string {
      return call((s) => {
        const out = s.alloc(ERROR_CAPACITY);
        raw._kv_decay_description(this.handle.get(), out);
        return readText(out, ERROR_CAPACITY);
      });
    }
    decayPercent(): number {
      return raw._kv_decay_percent(this.handle.get());
    }
    timeUntilDecay(): bigint {
      return u64(raw._kv_decay_time_until_decay(this.handle.get()));
    }
    free(): void {
      this.handle.free();
    }
  }

  const decay = (created: bigint, engaged: bigint, now: bigint, halfLife: bigint): WasmDecayState =>
    call(() => new DecayState(PRIVATE, raw._kv_calculate_decay(created, engaged, now, halfLife)));

  const defaultHalfLife = u64(raw._kv_half_life_secs());
  const defaultHashRate = raw._kv_default_hash_rate();

  // --- the interface ---

  const decodeAddress = (address: string): Uint8Array =>
    call((s) => {
      const [ptr, len] = s.text(address);
      const out = s.alloc(32);
      const error = s.alloc(ERROR_CAPACITY);
      if (raw._kv_decode_address(ptr, len, out, error) !== 1) throw readText(error, ERROR_CAPACITY);
      return copyOut(out, 32);
    });

  const digest =
    (fn: (data: Ptr, len: number, out: Ptr) => void) =>
    (data: Uint8Array): Uint8Array =>
      call((s) => {
        const [ptr, len] = s.bytes(data);
        const out = s.alloc(32);
        fn(ptr, len, out);
        return copyOut(out, 32);
      });

  const wasm: KorvalentWasm = {
    WasmKeypair: Keypair as unknown as WasmKeypairConstructor,
    WasmPowSolution: PowSolution as unknown as ModuleOnlyClass<WasmPowSolution>,
    WasmDecayState: DecayState as unknown as ModuleOnlyClass<WasmDecayState>,

    encode_address: (publicKey) =>
      call((s) => {
        const [ptr, len] = s.bytes(publicKey);
        const out = s.alloc(ADDRESS_LENGTH + 1);
        const error = s.alloc(ERROR_CAPACITY);
        if (raw._kv_encode_address(ptr, len, out, error) !== 1) throw readText(error, ERROR_CAPACITY);
        return readText(out, ADDRESS_LENGTH);
      }),
    decode_address: decodeAddress,
    is_valid_address: (address) => {
      try {
        decodeAddress(address);
        return true;
      } catch (e) {
        if (typeof e === 'string') return false;
        throw e;
      }
    },
    sha256: digest((d, l, o) => raw._kv_sha256(d, l, o)),
    double_sha256: digest((d, l, o) => raw._kv_double_sha256(d, l, o)),
    content_id: (data) =>
      call((s) => {
        const [ptr, len] = s.bytes(data);
        const out = s.alloc(CONTENT_ID_LENGTH + 1);
        raw._kv_content_id(ptr, len, out);
        return readText(out, CONTENT_ID_LENGTH);
      }),
    verify_signature: (publicKey, message, signature) =>
      call((s) => {
        const [k, kl] = s.bytes(publicKey);
        const [m, ml] = s.bytes(message);
        const [g, gl] = s.bytes(signature);
        return raw._kv_verify_signature(k, kl, m, ml, g, gl) === 1;
      }),
    leading_zeros: (hash) =>
      call((s) => {
        const [ptr, len] = s.bytes(hash);
        return raw._kv_leading_zeros(ptr, len);
      }),
    verify_pow_difficulty: (hash, difficulty) =>
      call((s) => {
        const [ptr, len] = s.bytes(hash);
        return raw._kv_verify_pow_difficulty(ptr, len, difficulty8(difficulty)) === 1;
      }),
    mine_identity_pow: (publicKey, difficulty) => mine(publicKey, difficulty, U64_MAX, 0n),
    mineIdentityPowWithLimit: (publicKey, difficulty, maxAttempts, startNonce = 0n) =>
      mine(publicKey, difficulty, maxAttempts, startNonce),
    verify_identity_pow: (publicKey, timestamp, nonce, difficulty) =>
      verifyPow(publicKey, timestamp, nonce, difficulty, false) === true,
    verifyIdentityPowWithHash: (publicKey, timestamp, nonce, difficulty) => {
      const r = verifyPow(publicKey, timestamp, nonce, difficulty, true);
      return r instanceof Uint8Array ? r : undefined;
    },
    estimateMiningTime: (difficulty, hashRate) =>
      raw._kv_estimate_mining_time(difficulty8(difficulty), hashRate ?? defaultHashRate),
    getDefaultIdentityPowDifficulty: () => raw._kv_default_identity_difficulty(),
    version: () => readText(raw._kv_version(), 32),
    init: () => {
      hookInstalled = true;
    },

    calculate_decay: (created, engaged, now) => decay(created, engaged, now, defaultHalfLife),
    calculateDecayWithHalfLife: (created, engaged, now, halfLife) =>
      decay(created, engaged, now, halfLife ?? defaultHalfLife),
    getDecayFloorSecs: () => u64(raw._kv_decay_floor_secs()),
    getHalfLifeSecs: () => defaultHalfLife,
    getDecayThreshold: () => raw._kv_decay_threshold(),
  };
  return wasm;
}
