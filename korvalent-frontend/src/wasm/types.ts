// The JavaScript interface of the WebAssembly core: account keys, addresses,
// hashing, the identity proof of work and content decay. Every call is
// synchronous. Input errors are thrown as plain strings; byte arrays are
// copied in and out; unsigned 64-bit values are BigInt.

/** An Ed25519 signing key made from a 32-byte seed, with its public key. */
export interface WasmKeypair {
  /** The 32-byte public key (a copy). */
  publicKey(): Uint8Array;
  /** The 32-byte seed, which is the private key (a copy). */
  seed(): Uint8Array;
  /** The 64-byte Ed25519 signature of the message. */
  sign(message: Uint8Array): Uint8Array;
  /** The account address ("vx1...") of the public key. */
  address(): string;
  /** Releases the key inside the module; the object must not be used again. */
  free(): void;
}

export interface WasmKeypairConstructor {
  /** A key pair from 32 fresh random bytes. */
  new (): WasmKeypair;
  fromSeed(seed: Uint8Array): WasmKeypair;
  readonly prototype: WasmKeypair;
}

/** The result of mining an identity proof of work. */
export interface WasmPowSolution {
  readonly nonce: bigint;
  /** The nonces tried: nonce + 1 less the start nonce (nonce + 1 from 0). */
  readonly attempts: bigint;
  /** Unix seconds used in the mined message. */
  readonly timestamp: bigint;
  /** Milliseconds from the start to the end of the search. */
  elapsedMs: number;
  /** The 32-byte winning hash (a copy). */
  hash(): Uint8Array;
  leadingZeros(): number;
  /** attempts per second, or 0 when elapsedMs is not positive. */
  hashRate(): number;
  free(): void;
}

/** The content-decay calculator's result; every field can be changed. */
export interface WasmDecayState {
  currentHeat: number;
  isDecayed: boolean;
  isProtected: boolean;
  halfLivesElapsed: number;
  ageSeconds: bigint;
  timeSinceEngagement: bigint;
  description(): string;
  decayPercent(): number;
  timeUntilDecay(): bigint;
  free(): void;
}

/** A class whose objects only the module makes (for instanceof checks). */
export interface ModuleOnlyClass<T> {
  readonly prototype: T;
}

export interface KorvalentWasm {
  WasmKeypair: WasmKeypairConstructor;
  WasmPowSolution: ModuleOnlyClass<WasmPowSolution>;
  WasmDecayState: ModuleOnlyClass<WasmDecayState>;

  encode_address(publicKey: Uint8Array): string;
  decode_address(address: string): Uint8Array;
  is_valid_address(address: string): boolean;
  sha256(data: Uint8Array): Uint8Array;
  double_sha256(data: Uint8Array): Uint8Array;
  content_id(data: Uint8Array): string;
  verify_signature(publicKey: Uint8Array, message: Uint8Array, signature: Uint8Array): boolean;
  leading_zeros(hash: Uint8Array): number;
  /** Only the low 8 bits of the difficulty count. */
  verify_pow_difficulty(hash: Uint8Array, difficulty: number): boolean;
  mine_identity_pow(publicKey: Uint8Array, difficulty: number): WasmPowSolution;
  /**
   * Tries at most `maxAttempts` nonces from `startNonce` (default 0) upward;
   * `attempts` of the result counts only those. A caller mining in batches
   * passes the nonce after the last batch's so that no nonce is tried twice.
   */
  mineIdentityPowWithLimit(
    publicKey: Uint8Array,
    difficulty: number,
    maxAttempts: bigint,
    startNonce?: bigint,
  ): WasmPowSolution;
  verify_identity_pow(
    publicKey: Uint8Array,
    timestamp: bigint,
    nonce: bigint,
    difficulty: number,
  ): boolean;
  verifyIdentityPowWithHash(
    publicKey: Uint8Array,
    timestamp: bigint,
    nonce: bigint,
    difficulty: number,
  ): Uint8Array | undefined;
  /** Seconds for 2^difficulty attempts at the hash rate (500,000 when absent). */
  estimateMiningTime(difficulty: number, hashRate?: number | null): number;
  getDefaultIdentityPowDifficulty(): number;
  version(): string;
  /** Installs, once, the hook that reports internal failures on the console. */
  init(): void;

  calculate_decay(createdAtSecs: bigint, lastEngagementSecs: bigint, nowSecs: bigint): WasmDecayState;
  calculateDecayWithHalfLife(
    createdAtSecs: bigint,
    lastEngagementSecs: bigint,
    nowSecs: bigint,
    halfLifeSecs?: bigint | null,
  ): WasmDecayState;
  getDecayFloorSecs(): bigint;
  getHalfLifeSecs(): bigint;
  getDecayThreshold(): number;
}
