// Every client mines off the page's thread: this file holds both ends of that
// conversation, the worker's message loop (started by
// workers/action-pow-worker.ts) and the page's client
// (computePowViaWorker / cancelMining). The client drives a small pool of
// workers that search disjoint nonces of one challenge (worker i of n tries
// i, i + n, i + 2n, ...), so that mining uses the cores the machine has;
// the first valid nonce wins and the others stop at once.
import {
  PAGE_FALLBACK_PACING,
  computePow,
  messageChannelTurn,
  mineSerialized,
  miningProgress,
  serializeChallenge,
  TESTNET_CONFIG,
  type MiningProgress,
  type PoWChallenge,
  type PoWConfig,
  type PoWSolution,
} from './actionPow';
import type { Logger } from '../shared/logger';
import { recordMiningRate } from './miningRate';
import { requireReachableNode } from '../rpc/nodeReachability';
import { errorMessage } from '../rpc/rpcErrors';

export interface MineRequest {
  type: 'mine';
  id: string;
  serializedChallenge: Uint8Array;
  nonceSpace: Uint8Array;
  difficulty: number;
  config: PoWConfig;
  startNonce: bigint;
  /** The distance between this worker's nonces: the pool's size (1 when absent). */
  nonceStep?: bigint;
}
export interface CancelRequest {
  type: 'cancel';
  id: string;
}
export interface ProgressMessage extends MiningProgress {
  type: 'progress';
  id: string;
}
export interface ResultMessage {
  type: 'result';
  id: string;
  nonce?: string;
  hash?: Uint8Array;
  error?: string;
}
export type ToWorker = MineRequest | CancelRequest;
export type FromWorker = ProgressMessage | ResultMessage;

/** What the worker needs of its global scope (or of a MessagePort in tests). */
export interface WorkerEndpoint {
  postMessage(message: FromWorker): void;
  addEventListener(type: 'message', listener: (event: { data: ToWorker }) => void): void;
}

const WORKER_PROGRESS_EVERY = 10;
// A worker's loop takes a task turn (to hear "cancel") at most this often:
// a turn per attempt cost WebKitGTK's workers much of their rate.
const WORKER_TURN_MS = 50;

// Argon2id resolves through microtasks only, so a loop that never yields a
// task would never see the "cancel" (or a further "mine") message.

/** The worker side: each "mine" runs its own loop; loops interleave at their awaits. */
export function runActionPowWorker(scope: WorkerEndpoint): void {
  const cancelled = new Set<string>();
  scope.addEventListener('message', (event) => {
    const message = event.data;
    if (message?.type === 'cancel') {
      cancelled.add(message.id);
      return;
    }
    if (message?.type !== 'mine') return;
    const { id } = message;
    const isCancelled = () => cancelled.delete(id);
    mineSerialized(message.serializedChallenge, message.nonceSpace, message.difficulty, message.config, {
      pacing: {
        progressEvery: WORKER_PROGRESS_EVERY,
        yieldEvery: 1,
        yieldAfterMs: WORKER_TURN_MS,
        rateFloorMs: 0,
        yieldTurn: messageChannelTurn,
      },
      startNonce: message.startNonce,
      nonceStep: message.nonceStep,
      isCancelled,
      onProgress: (p) => scope.postMessage({ type: 'progress', id, ...p }),
    }).then(
      ({ nonce, hash }) => scope.postMessage({ type: 'result', id, nonce: nonce.toString(), hash }),
      (error: unknown) =>
        scope.postMessage({ type: 'result', id, error: errorMessage(error, 'Unknown mining error') }),
    );
  });
}

/** The page side's view of a worker: a DOM Worker fits as it is (tests use a MessagePort). */
export interface WorkerLike {
  postMessage(message: ToWorker): void;
  onmessage: ((event: MessageEvent<FromWorker>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  terminate?(): void;
}

export interface ActionPowWorkerClientOptions {
  /** Makes one module worker from the client's own "action-pow-worker" asset; absent without worker support. */
  createWorker?: () => WorkerLike;
  logger?: Pick<Logger, 'warn' | 'error' | 'info'>;
  /** How many workers mine each request; by default `actionPowPoolSize` at the first request. */
  poolSize?: number;
  /** How long an idle pool keeps its workers; `ACTION_POW_POOL_IDLE_MS` by default. */
  idleMs?: number;
  /** Runs before each request mines; a rejection fails the request without mining (the page's: the node must answer). */
  beforeMining?: () => Promise<void>;
}

export interface WorkerMining {
  id: string;
  promise: Promise<PoWSolution>;
}

export interface ActionPowWorkerClient {
  computePowViaWorker(
    challenge: PoWChallenge,
    config: PoWConfig,
    onProgress?: (progress: MiningProgress) => void,
    isCancelled?: () => boolean,
  ): WorkerMining;
  cancelMining(id: string): void;
}

/** What one worker of the pool is doing for one request. */
interface Shard {
  attempts: number;
  elapsedMs: number;
}

interface Pending {
  resolve(solution: PoWSolution): void;
  reject(error: Error): void;
  onProgress?: (progress: MiningProgress) => void;
  /** Asked at every progress report: a caller that cancels by flag stops the workers so. */
  isCancelled?: () => boolean;
  /** Set once "cancel" went out to the workers. */
  cancelling: boolean;
  challenge: PoWChallenge;
  /** The workers that still search for this request. */
  shards: Map<WorkerLike, Shard>;
}

export const ACTION_POW_POOL_MIN_WORKERS = 2;
/**
 * An idle pool ends its workers after this long: each holds an engine and an
 * Argon2id memory that never shrinks, and mining comes in bursts (a post, a
 * reaction), so the next burst starts them again.
 */
export const ACTION_POW_POOL_IDLE_MS = 5_000;
/** The share of the device's memory that the pool's Argon2id memories may take. */
export const ACTION_POW_POOL_MEMORY_SHARE = 0.25;

/** What the pool's size is decided from: the page's `navigator`. */
export interface PoolEnvironment {
  hardwareConcurrency?: number;
  /** GiB, where the browser reports it (Chromium). */
  deviceMemory?: number;
}

/**
 * One worker per core the page reports, at least two (a page that reports
 * one core, or none, still overlaps two hashes), and no more than a quarter
 * of the reported device memory holds at `memoryKib` each.
 */
export function actionPowPoolSize(memoryKib: number, env: PoolEnvironment | undefined = globalThis.navigator): number {
  const cores = env?.hardwareConcurrency;
  let size = Math.max(ACTION_POW_POOL_MIN_WORKERS, typeof cores === 'number' && Number.isFinite(cores) ? Math.floor(cores) : 0);
  const gib = env?.deviceMemory;
  if (typeof gib === 'number' && gib > 0 && memoryKib > 0) {
    const fits = Math.floor((gib * 1024 * 1024 * ACTION_POW_POOL_MEMORY_SHARE) / memoryKib);
    size = Math.min(size, Math.max(1, fits));
  }
  return size;
}

/** One per page: one pool of workers, one request counter. */
export function createActionPowWorkerClient(options: ActionPowWorkerClientOptions = {}): ActionPowWorkerClient {
  const log = options.logger ?? console;
  let counter = 0;
  const workers: WorkerLike[] = [];
  // Decided at the first request; lowered to what the page could start.
  let size = options.poolSize;
  const pending = new Map<string, Pending>();
  const idleMs = options.idleMs ?? ACTION_POW_POOL_IDLE_MS;
  let idleTimer: ReturnType<typeof setTimeout> | null = null;

  const retire = () => {
    idleTimer = null;
    if (pending.size > 0) return;
    for (const worker of workers.splice(0)) worker.terminate?.();
  };
  // Called whenever a request ends: the last one to end starts the idle clock.
  const settled = () => {
    if (pending.size > 0 || workers.length === 0 || idleTimer !== null) return;
    idleTimer = setTimeout(retire, idleMs);
  };

  const stopOthers = (id: string, entry: Pending, except?: WorkerLike) => {
    for (const worker of entry.shards.keys()) {
      if (worker !== except) worker.postMessage({ type: 'cancel', id });
    }
    entry.shards.clear();
  };

  const drop = (failed: WorkerLike, event: ErrorEvent) => {
    const at = workers.indexOf(failed);
    if (at < 0) return;
    log.error('[ActionPow] Worker error:', event);
    workers.splice(at, 1);
    failed.terminate?.();
    for (const [id, entry] of pending) {
      stopOthers(id, entry, failed);
      entry.reject(new Error('Worker error'));
    }
    pending.clear();
    settled();
  };

  const start = (): WorkerLike | null => {
    try {
      const created = options.createWorker!();
      created.onmessage = (event) => onMessage(created, event.data);
      created.onerror = (event) => drop(created, event);
      return created;
    } catch (error) {
      if (workers.length === 0) log.warn('[ActionPow] Failed to create worker, falling back to main thread:', error);
      else log.warn(`[ActionPow] Mining with ${workers.length} of ${size} workers:`, error);
      return null;
    }
  };

  const obtain = (config: PoWConfig): WorkerLike[] => {
    if (!options.createWorker) return workers;
    size ??= actionPowPoolSize(config.memoryKib);
    while (workers.length < size) {
      const created = start();
      if (!created) {
        // Keep what could be started; a page that started none tries again next time.
        if (workers.length > 0) size = workers.length;
        break;
      }
      workers.push(created);
    }
    return workers;
  };

  // The request ends with the first "Mining cancelled" that comes back.
  const cancelEntry = (id: string, entry: Pending) => {
    entry.cancelling = true;
    for (const worker of entry.shards.keys()) worker.postMessage({ type: 'cancel', id });
  };

  const onMessage = (from: WorkerLike, message: FromWorker) => {
    const entry = pending.get(message?.id);
    if (!entry) return;
    const shard = entry.shards.get(from);
    if (!shard) return;
    if (message.type === 'progress') {
      shard.attempts = message.attempts;
      shard.elapsedMs = message.elapsedMs;
      // The pool's count is the sum of what each worker has tried; its
      // time is that of the longest-running worker.
      let attempts = 0;
      let elapsedMs = 0;
      for (const s of entry.shards.values()) {
        attempts += s.attempts;
        elapsedMs = Math.max(elapsedMs, s.elapsedMs);
      }
      entry.onProgress?.(miningProgress(attempts, elapsedMs));
      if (!entry.cancelling && entry.isCancelled?.()) cancelEntry(message.id, entry);
      return;
    }
    pending.delete(message.id);
    // Workers already told to cancel need no second word.
    if (entry.cancelling) entry.shards.clear();
    else stopOthers(message.id, entry, from);
    if (typeof message.error === 'string') entry.reject(new Error(message.error));
    // A view of any realm's bytes (a worker's clone need not share the page's Uint8Array).
    else if (typeof message.nonce === 'string' && ArrayBuffer.isView(message.hash)) {
      const { buffer, byteOffset, byteLength } = message.hash;
      entry.resolve({ challenge: entry.challenge, nonce: BigInt(message.nonce), hash: new Uint8Array(buffer, byteOffset, byteLength) });
    } else entry.reject(new Error('Invalid worker response'));
    settled();
  };

  const begin = (
    id: string,
    challenge: PoWChallenge,
    config: PoWConfig,
    onProgress?: (progress: MiningProgress) => void,
    isCancelled?: () => boolean,
  ): Promise<PoWSolution> => {
    if (idleTimer !== null) {
      clearTimeout(idleTimer);
      idleTimer = null;
    }
    const pool = obtain(config);
    if (pool.length === 0) {
      log.warn('[ActionPow] Worker unavailable, using main thread');
      return computePow(challenge, config, onProgress, isCancelled, PAGE_FALLBACK_PACING);
    }
    if (isCancelled?.()) {
      settled();
      return Promise.reject(new Error('Mining cancelled'));
    }
    const shards = new Map<WorkerLike, Shard>(pool.map((w) => [w, { attempts: 0, elapsedMs: 0 }]));
    const promise = new Promise<PoWSolution>((resolve, reject) => {
      pending.set(id, { resolve, reject, onProgress, isCancelled, cancelling: false, challenge, shards });
    });
    const serializedChallenge = serializeChallenge(challenge);
    const step = BigInt(pool.length);
    pool.forEach((worker, index) =>
      worker.postMessage({
        type: 'mine',
        id,
        serializedChallenge,
        nonceSpace: challenge.nonceSpace.slice(),
        difficulty: challenge.difficulty,
        config,
        startNonce: BigInt(index),
        nonceStep: step,
      }),
    );
    return promise;
  };

  // Requests still waiting for `beforeMining`, and those cancelled meanwhile.
  const waiting = new Set<string>();
  const cancelledWaiting = new Set<string>();

  return {
    computePowViaWorker(challenge, config, onProgress, isCancelled) {
      const id = `pow-${++counter}`;
      const gate = options.beforeMining;
      if (!gate) return { id, promise: begin(id, challenge, config, onProgress, isCancelled) };
      waiting.add(id);
      const promise = gate()
        .finally(() => waiting.delete(id))
        .then(() => {
          if (cancelledWaiting.delete(id)) throw new Error('Mining cancelled');
          return begin(id, challenge, config, onProgress, isCancelled);
        })
        .finally(() => cancelledWaiting.delete(id));
      return { id, promise };
    },
    cancelMining(id) {
      const entry = pending.get(id);
      if (entry) cancelEntry(id, entry);
      else if (waiting.has(id)) cancelledWaiting.add(id);
    },
  };
}

/** Where the page finds its worker, as the clients name their assets. */
export const ACTION_POW_WORKER_URL = '/app/action-pow-worker.js';

const defaultWorker = (): WorkerLike =>
  new Worker(ACTION_POW_WORKER_URL, { type: 'module', name: 'action-pow-worker' });

let pagePool: ActionPowWorkerClient | null = null;

function pageClient(): ActionPowWorkerClient {
  pagePool ??= createActionPowWorkerClient({
    createWorker: typeof Worker === 'function' ? defaultWorker : undefined,
    beforeMining: requireReachableNode,
  });
  return pagePool;
}

/**
 * Sets up the page's pool (a client whose worker asset lives elsewhere, or
 * a test); call it before the first request.
 */
export function configureActionPowPool(options: ActionPowWorkerClientOptions): void {
  pagePool = createActionPowWorkerClient({ beforeMining: requireReachableNode, ...options });
}

/**
 * Mines through the page's pool of workers. Runs at the testnet cost are
 * the pace every estimate of this machine is made from (pow/miningEstimate).
 */
export function computePowViaWorker(
  challenge: PoWChallenge,
  config: PoWConfig,
  onProgress?: (progress: MiningProgress) => void,
  isCancelled?: () => boolean,
): WorkerMining {
  if (config.memoryKib !== TESTNET_CONFIG.memoryKib || config.iterations !== TESTNET_CONFIG.iterations) {
    return pageClient().computePowViaWorker(challenge, config, onProgress, isCancelled);
  }
  const started = performance.now();
  const run = pageClient().computePowViaWorker(
    challenge,
    config,
    (progress) => {
      recordMiningRate(progress);
      onProgress?.(progress);
    },
    isCancelled,
  );
  // The whole run's pace, also for a run too short to report progress.
  const promise = run.promise.then((found) => {
    recordMiningRate({ attempts: Number(found.nonce) + 1, elapsedMs: performance.now() - started });
    return found;
  });
  return { id: run.id, promise };
}

/** Stops a request of the page's pool in every worker. */
export function cancelMining(id: string): void {
  pageClient().cancelMining(id);
}

/** The page's pool as a miner to hand to hooks and sinks. */
export const pagePowMiner: ActionPowWorkerClient = { computePowViaWorker, cancelMining };

/**
 * One proof of work in the page's pool, with the same progress reports and
 * cancel (a flag asked at every report) for every client and action.
 */
export function minePow(
  challenge: PoWChallenge,
  config: PoWConfig,
  onProgress?: (progress: MiningProgress) => void,
  isCancelled?: () => boolean,
): Promise<PoWSolution> {
  return computePowViaWorker(challenge, config, onProgress, isCancelled).promise;
}
