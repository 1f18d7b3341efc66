// The action proof of work: every action a client submits carries an
// Argon2id puzzle over a fixed 82-byte challenge that the node rebuilds
// from the submitted fields. Miners differ only in how they share the page's
// thread (DEFAULT_MINER_PACING, PAGE_FALLBACK_PACING).
import { argon2id } from './argon2id';
import { bytesToHex } from '../shared/encoding';
import { leadingZeroBits, sha256 } from '../ids/identifiers';

export { sha256 };

export const ActionType = {
  SpaceCreation: 1,
  Post: 2,
  Reply: 3,
  Engage: 4,
  IdentityUpdate: 5,
  Edit: 6,
  Invite: 7,
  SpamAttestation: 8,
} as const;
export type ActionType = (typeof ActionType)[keyof typeof ActionType];

export const DIFFICULTY: Readonly<Record<ActionType, number>> = { 1: 22, 2: 20, 3: 18, 4: 16, 5: 20, 6: 18, 7: 18, 8: 18 };
export const TESTNET_DIFFICULTY: Readonly<Record<ActionType, number>> = { 1: 12, 2: 10, 3: 8, 4: 6, 5: 10, 6: 8, 7: 8, 8: 8 };

export interface PoWConfig {
  memoryKib: number;
  iterations: number;
  parallelism: number;
}

export const PRODUCTION_CONFIG: PoWConfig = { memoryKib: 65536, iterations: 3, parallelism: 4 };
export const TESTNET_CONFIG: PoWConfig = { memoryKib: 8192, iterations: 1, parallelism: 2 };
export const TEST_CONFIG: PoWConfig = { memoryKib: 1024, iterations: 1, parallelism: 1 };

// Set only by test builds (a bundler or Vitest `define`) so that end-to-end
// tests mine quickly against a regtest node; shipped builds never define it,
// and then the tables above are used as they stand.
declare const __KORVALENT_TEST_POW_DIFFICULTY__: number | undefined;

function testDifficultyCap(): number | undefined {
  return typeof __KORVALENT_TEST_POW_DIFFICULTY__ === 'number' ? __KORVALENT_TEST_POW_DIFFICULTY__ : undefined;
}

export function getDifficulty(actionType: ActionType, testnet = true): number {
  const table = (testnet ? TESTNET_DIFFICULTY : DIFFICULTY)[actionType];
  const cap = testDifficultyCap();
  return cap === undefined ? table : Math.min(table, cap);
}

/** A difficulty a client names itself, under the same test-build cap as the table's. */
export function cappedDifficulty(bits: number): number {
  const cap = testDifficultyCap();
  return cap === undefined ? bits : Math.min(bits, cap);
}

export function getConfig(testnet = true): PoWConfig {
  return testnet ? TESTNET_CONFIG : PRODUCTION_CONFIG;
}

export interface PoWChallenge {
  actionType: ActionType;
  contentHash: Uint8Array;
  authorId: Uint8Array;
  /** Unix seconds. */
  timestamp: number;
  difficulty: number;
  nonceSpace: Uint8Array;
}

export interface PoWSolution {
  challenge: PoWChallenge;
  nonce: bigint;
  hash: Uint8Array;
}

export interface MiningProgress {
  attempts: number;
  elapsedMs: number;
  hashRate: number;
}

export interface PowRpcParams {
  pow_nonce: number;
  pow_difficulty: number;
  pow_nonce_space: string;
  pow_hash: string;
  timestamp: number;
}

export const CHALLENGE_BYTES = 82;
export const HASH_INPUT_BYTES = 90;

export function serializeChallenge(challenge: PoWChallenge): Uint8Array {
  if (challenge.contentHash.length !== 32) throw new Error(`Content hash must be 32 bytes, got ${challenge.contentHash.length}`);
  if (challenge.authorId.length !== 32) throw new Error(`Author pubkey must be 32 bytes, got ${challenge.authorId.length}`);
  if (challenge.nonceSpace.length !== 8) throw new Error(`Nonce space must be 8 bytes, got ${challenge.nonceSpace.length}`);
  const out = new Uint8Array(CHALLENGE_BYTES);
  out[0] = challenge.actionType;
  out.set(challenge.contentHash, 1);
  out.set(challenge.authorId, 33);
  new DataView(out.buffer).setBigUint64(65, BigInt(challenge.timestamp), false);
  out[73] = challenge.difficulty;
  out.set(challenge.nonceSpace, 74);
  return out;
}

export const leadingZeros = leadingZeroBits;

export function generateNonceSpace(): Uint8Array {
  return crypto.getRandomValues(new Uint8Array(8));
}

export function createChallengeWithRawHash(
  actionType: ActionType,
  contentHash: Uint8Array,
  authorId: Uint8Array,
  difficulty: number,
  /** Whole Unix seconds of the action, when the caller took its time before mining began. */
  timestamp: number = Math.floor(Date.now() / 1000),
): PoWChallenge {
  if (contentHash.length !== 32) throw new Error(`Content hash must be 32 bytes, got ${contentHash.length}`);
  if (authorId.length !== 32) throw new Error(`Author pubkey must be 32 bytes, got ${authorId.length}`);
  return {
    actionType,
    contentHash,
    authorId,
    timestamp,
    difficulty,
    nonceSpace: generateNonceSpace(),
  };
}

export async function createChallenge(
  actionType: ActionType,
  content: Uint8Array,
  authorId: Uint8Array,
  difficulty: number,
  timestamp?: number,
): Promise<PoWChallenge> {
  return createChallengeWithRawHash(actionType, await sha256(content), authorId, difficulty, timestamp);
}

/** One Argon2id evaluation: password = the 90-byte input, salt = the nonce space. */
export function argon2idHash(input: Uint8Array, salt: Uint8Array, config: PoWConfig): Promise<Uint8Array> {
  return argon2id(input, salt, { ...config, hashLength: 32 });
}

/** How a build shares the page's thread while mining. */
export interface MinerPacing {
  /** Report progress after every n-th attempt. */
  progressEvery: number;
  /** Yield with a zero-delay timer after every n-th attempt; 0 never. */
  yieldEvery: number;
  /**
   * Yield once this long (ms) has passed since the last turn, in place of
   * `yieldEvery`: a turn costs the same whatever a hash costs, so a miner
   * that only needs to hear "cancel" soon enough pays it by time.
   */
  yieldAfterMs?: number;
  /** The least elapsed time the rate divides by (ms). */
  rateFloorMs: number;
  /** How the loop gives the event loop a turn; a zero-delay timer by default. */
  yieldTurn?: () => Promise<void>;
}

const timerTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * One event-loop task without the 4 ms clamp that nested timers get, which
 * at one Argon2id per turn would cost a large share of the rate. Where
 * there is no MessageChannel, a zero-delay timer.
 */
export function messageChannelTurn(): Promise<void> {
  if (typeof MessageChannel === 'undefined') return timerTurn();
  return new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** A loop's pacing where its caller names none. */
export const DEFAULT_MINER_PACING: Readonly<MinerPacing> = { progressEvery: 10, yieldEvery: 8, rateFloorMs: 0 };

/**
 * The on-page fallback when no worker can start (a worker reports every
 * 10th attempt too). Argon2id resolves through microtasks only, so without
 * a task turn per attempt no click could reach the loop and "cancel" would
 * never land.
 */
export const PAGE_FALLBACK_PACING: Readonly<MinerPacing> = { progressEvery: 10, yieldEvery: 1, rateFloorMs: 0, yieldTurn: messageChannelTurn };

export function miningProgress(attempts: number, elapsedMs: number, rateFloorMs = 0): MiningProgress {
  const divisor = Math.max(elapsedMs, rateFloorMs);
  return { attempts, elapsedMs, hashRate: divisor > 0 ? (attempts / divisor) * 1000 : 0 };
}

export interface MineLoopOptions {
  pacing?: MinerPacing;
  onProgress?: (progress: MiningProgress) => void;
  isCancelled?: () => boolean;
  startNonce?: bigint;
  /** The distance between the nonces tried (a pool's worker tries every n-th); 1 by default. */
  nonceStep?: bigint;
  /** Replaces the pacing's way of giving the event loop a turn. */
  yieldTurn?: () => Promise<void>;
}

/**
 * The mining loop shared by the page and the worker: the hash input buffer
 * is built once and only its nonce bytes change between attempts.
 */
export async function mineSerialized(
  serializedChallenge: Uint8Array,
  nonceSpace: Uint8Array,
  difficulty: number,
  config: PoWConfig,
  options: MineLoopOptions = {},
): Promise<{ nonce: bigint; hash: Uint8Array }> {
  const pacing: MinerPacing = options.pacing ?? DEFAULT_MINER_PACING;
  const input = new Uint8Array(HASH_INPUT_BYTES);
  input.set(serializedChallenge.subarray(0, CHALLENGE_BYTES), 0);
  const view = new DataView(input.buffer);
  const started = performance.now();
  let nonce = options.startNonce ?? 0n;
  const step = options.nonceStep ?? 1n;
  if (step < 1n) throw new Error('The nonce step must be at least 1');
  let attempts = 0;
  let lastTurn = started;
  for (;;) {
    if (options.isCancelled?.()) throw new Error('Mining cancelled');
    view.setBigUint64(82, nonce, false);
    const hash = await argon2idHash(input, nonceSpace, config);
    attempts += 1;
    if (leadingZeroBits(hash) >= difficulty) return { nonce, hash };
    if (attempts % pacing.progressEvery === 0) {
      options.onProgress?.(miningProgress(attempts, performance.now() - started, pacing.rateFloorMs));
    }
    const due =
      pacing.yieldAfterMs !== undefined
        ? performance.now() - lastTurn >= pacing.yieldAfterMs
        : pacing.yieldEvery > 0 && attempts % pacing.yieldEvery === 0;
    if (due) {
      await (options.yieldTurn ?? pacing.yieldTurn ?? timerTurn)();
      lastTurn = performance.now();
    }
    nonce += step;
  }
}

export async function computePow(
  challenge: PoWChallenge,
  config: PoWConfig,
  onProgress?: (progress: MiningProgress) => void,
  isCancelled?: () => boolean,
  pacing: MinerPacing = DEFAULT_MINER_PACING,
): Promise<PoWSolution> {
  const found = await mineSerialized(serializeChallenge(challenge), challenge.nonceSpace, challenge.difficulty, config, {
    pacing,
    onProgress,
    isCancelled,
  });
  return { challenge, nonce: found.nonce, hash: found.hash };
}

export function solutionToRpcParams(solution: PoWSolution): PowRpcParams {
  if (solution.nonce > BigInt(Number.MAX_SAFE_INTEGER)) throw new Error('Nonce is too large to send as a JSON number');
  return {
    pow_nonce: Number(solution.nonce),
    pow_difficulty: solution.challenge.difficulty,
    pow_nonce_space: bytesToHex(solution.challenge.nonceSpace),
    pow_hash: bytesToHex(solution.hash),
    timestamp: solution.challenge.timestamp,
  };
}

/** Strict hex decoding: the forum's form, which names what is wrong. */
export function decodeHex(hex: string): Uint8Array {
  if (hex.length % 2 !== 0) throw new Error(`Invalid hex string: odd length (${hex.length})`);
  if (!/^[0-9a-fA-F]*$/.test(hex)) throw new Error('Invalid hex string: contains non-hex characters');
  const out = new Uint8Array(hex.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = Number.parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return out;
}
