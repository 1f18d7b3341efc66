// The forum mines in a module worker of its own so that the page never
// stalls: this file holds both ends of that conversation, the worker's
// message loop (started by workers/action-pow-worker.ts) and the page's
// client (computePowViaWorker / cancelMining).
import {
  ACTION_POW_BUILDS,
  computePow,
  messageChannelTurn,
  mineSerialized,
  miningProgress,
  serializeChallenge,
  type MiningProgress,
  type PoWChallenge,
  type PoWConfig,
  type PoWSolution,
} from './actionPow';
import type { Logger } from './logger';

export interface MineRequest {
  type: 'mine';
  id: string;
  serializedChallenge: Uint8Array;
  nonceSpace: Uint8Array;
  difficulty: number;
  config: PoWConfig;
  startNonce: bigint;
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
      pacing: { progressEvery: WORKER_PROGRESS_EVERY, yieldEvery: 1, rateFloorMs: 0, yieldTurn: messageChannelTurn },
      startNonce: message.startNonce,
      isCancelled,
      onProgress: (p) => scope.postMessage({ type: 'progress', id, ...p }),
    }).then(
      ({ nonce, hash }) => scope.postMessage({ type: 'result', id, nonce: nonce.toString(), hash }),
      (error: unknown) =>
        scope.postMessage({ type: 'result', id, error: error instanceof Error ? error.message : 'Unknown mining error' }),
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
  /** Makes the module worker from the client's own "action-pow-worker" asset; absent without worker support. */
  createWorker?: () => WorkerLike;
  logger?: Pick<Logger, 'warn' | 'error' | 'info'>;
}

export interface WorkerMining {
  id: string;
  promise: Promise<PoWSolution>;
}

interface Pending {
  resolve(solution: PoWSolution): void;
  reject(error: Error): void;
  onProgress?: (progress: MiningProgress) => void;
  challenge: PoWChallenge;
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

/** One per page: one worker, one request counter. */
export function createActionPowWorkerClient(options: ActionPowWorkerClientOptions = {}): ActionPowWorkerClient {
  const log = options.logger ?? console;
  let counter = 0;
  let worker: WorkerLike | null = null;
  const pending = new Map<string, Pending>();

  const obtain = (): WorkerLike | null => {
    if (worker) return worker;
    if (!options.createWorker) return null;
    try {
      const created = options.createWorker();
      created.onmessage = (event) => onMessage(event.data);
      created.onerror = (event) => {
        log.error('[ActionPow] Worker error:', event);
        for (const entry of pending.values()) entry.reject(new Error('Worker error'));
        pending.clear();
        created.terminate?.();
        if (worker === created) worker = null;
      };
      worker = created;
      return created;
    } catch (error) {
      log.warn('[ActionPow] Failed to create worker, falling back to main thread:', error);
      return null;
    }
  };

  const onMessage = (message: FromWorker) => {
    const entry = pending.get(message?.id);
    if (!entry) return;
    if (message.type === 'progress') {
      entry.onProgress?.(miningProgress(message.attempts, message.elapsedMs));
      return;
    }
    pending.delete(message.id);
    if (typeof message.error === 'string') entry.reject(new Error(message.error));
    else if (typeof message.nonce === 'string' && message.hash instanceof Uint8Array) {
      entry.resolve({ challenge: entry.challenge, nonce: BigInt(message.nonce), hash: message.hash });
    } else entry.reject(new Error('Invalid worker response'));
  };

  return {
    computePowViaWorker(challenge, config, onProgress, isCancelled) {
      const target = obtain();
      const id = `pow-${++counter}`;
      if (!target) {
        log.warn('[ActionPow] Worker unavailable, using main thread');
        return { id, promise: computePow(challenge, config, onProgress, isCancelled, ACTION_POW_BUILDS.forum) };
      }
      if (isCancelled?.()) return { id, promise: Promise.reject(new Error('Mining cancelled')) };
      const promise = new Promise<PoWSolution>((resolve, reject) => {
        pending.set(id, { resolve, reject, onProgress, challenge });
      });
      target.postMessage({
        type: 'mine',
        id,
        serializedChallenge: serializeChallenge(challenge),
        nonceSpace: challenge.nonceSpace.slice(),
        difficulty: challenge.difficulty,
        config,
        startNonce: 0n,
      });
      return { id, promise };
    },
    cancelMining(id) {
      worker?.postMessage({ type: 'cancel', id });
    },
  };
}
