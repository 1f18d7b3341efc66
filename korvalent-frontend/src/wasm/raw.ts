// The C interface that korvalent_wasm.wasm exports (see
// korvalent-wasm/src/wasm_exports.cpp) as the emscripten module object
// carries it. Pointers are numbers; unsigned 64-bit values cross as BigInt
// and come back signed, so readers widen them with BigInt.asUintN.

export type Ptr = number;

export interface RawKorvalentModule {
  HEAPU8: Uint8Array;
  _malloc(size: number): Ptr;
  _free(ptr: Ptr): void;

  _kv_version(): Ptr;

  _kv_keypair_random(): Ptr;
  _kv_keypair_from_seed(seed: Ptr, len: number, error: Ptr): Ptr;
  _kv_keypair_public_key(key: Ptr, out: Ptr): void;
  _kv_keypair_seed(key: Ptr, out: Ptr): void;
  _kv_keypair_sign(key: Ptr, message: Ptr, len: number, out: Ptr): void;
  _kv_keypair_address(key: Ptr, out: Ptr): void;
  _kv_keypair_free(key: Ptr): void;

  _kv_encode_address(key: Ptr, len: number, out: Ptr, error: Ptr): number;
  _kv_decode_address(text: Ptr, len: number, out: Ptr, error: Ptr): number;
  _kv_sha256(data: Ptr, len: number, out: Ptr): void;
  _kv_double_sha256(data: Ptr, len: number, out: Ptr): void;
  _kv_content_id(data: Ptr, len: number, out: Ptr): void;
  _kv_verify_signature(
    key: Ptr,
    keyLen: number,
    message: Ptr,
    messageLen: number,
    signature: Ptr,
    signatureLen: number,
  ): number;
  _kv_leading_zeros(data: Ptr, len: number): number;
  _kv_verify_pow_difficulty(hash: Ptr, len: number, difficulty: number): number;

  _kv_mine_identity_pow(
    key: Ptr,
    len: number,
    difficulty: number,
    maxAttempts: bigint,
    startNonce: bigint,
    error: Ptr,
  ): Ptr;
  _kv_pow_nonce(s: Ptr): bigint;
  _kv_pow_attempts(s: Ptr): bigint;
  _kv_pow_timestamp(s: Ptr): bigint;
  _kv_pow_elapsed_ms(s: Ptr): number;
  _kv_pow_set_elapsed_ms(s: Ptr, ms: number): void;
  _kv_pow_hash(s: Ptr, out: Ptr): void;
  _kv_pow_leading_zeros(s: Ptr): number;
  _kv_pow_hash_rate(s: Ptr): number;
  _kv_pow_free(s: Ptr): void;
  _kv_verify_identity_pow(
    key: Ptr,
    len: number,
    timestamp: bigint,
    nonce: bigint,
    difficulty: number,
    hashOut: Ptr,
  ): number;
  _kv_estimate_mining_time(difficulty: number, hashesPerSecond: number): number;
  _kv_default_identity_difficulty(): number;
  _kv_default_hash_rate(): number;

  _kv_calculate_decay(created: bigint, lastEngagement: bigint, now: bigint, halfLife: bigint): Ptr;
  _kv_decay_current_heat(s: Ptr): number;
  _kv_decay_set_current_heat(s: Ptr, v: number): void;
  _kv_decay_is_decayed(s: Ptr): number;
  _kv_decay_set_is_decayed(s: Ptr, v: number): void;
  _kv_decay_is_protected(s: Ptr): number;
  _kv_decay_set_is_protected(s: Ptr, v: number): void;
  _kv_decay_half_lives_elapsed(s: Ptr): number;
  _kv_decay_set_half_lives_elapsed(s: Ptr, v: number): void;
  _kv_decay_age_seconds(s: Ptr): bigint;
  _kv_decay_set_age_seconds(s: Ptr, v: bigint): void;
  _kv_decay_time_since_engagement(s: Ptr): bigint;
  _kv_decay_set_time_since_engagement(s: Ptr, v: bigint): void;
  _kv_decay_description(s: Ptr, out: Ptr): void;
  _kv_decay_percent(s: Ptr): number;
  _kv_decay_time_until_decay(s: Ptr): bigint;
  _kv_decay_free(s: Ptr): void;
  _kv_decay_floor_secs(): bigint;
  _kv_half_life_secs(): bigint;
  _kv_decay_threshold(): number;
}

// What the emscripten factory (the default export of korvalent_wasm.mjs)
// accepts: `wasmBinary` lets a script host without fetch hand over the bytes.
export interface RawModuleOptions {
  wasmBinary?: ArrayBuffer | Uint8Array;
  locateFile?: (path: string, prefix: string) => string;
  onAbort?: (what: unknown) => void;
  print?: (text: string) => void;
  printErr?: (text: string) => void;
}

export type RawModuleFactory = (options?: RawModuleOptions) => Promise<RawKorvalentModule>;
