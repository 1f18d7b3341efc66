// Loaded by the workers' browser test: the page side of both workers, with
// the workers made from the site's own assets exactly as the forum makes
// them, and the policy violations the page saw.
import { createActionPowWorkerClient } from '../../pow/actionPowWorker';
import type { PoWChallenge, PoWConfig } from '../../pow/actionPow';
import { bytesToHex, readHexBytes } from '../../shared/encoding';
import { decryptContent } from '../../encryption/encryption';
import { createWorkerKeyDeriver } from '../../encryption/encryptionWorker';

export interface ChallengeFields {
  actionType: number;
  contentHash: string;
  authorId: string;
  timestamp: number;
  difficulty: number;
  nonceSpace: string;
}

export interface WorkerPageApi {
  mine(fields: ChallengeFields, config: PoWConfig): Promise<{ nonce: string; hash: string; progress: number[] }>;
  /** Mines an unreachable difficulty and cancels after the first progress report. */
  mineAndCancel(fields: ChallengeFields, config: PoWConfig): Promise<{ error: string; progress: number }>;
  /** Mines through the page's pool (one worker per core the page reports). */
  minePool(fields: ChallengeFields, config: PoWConfig): Promise<PoolRun>;
  /** Mines an unreachable difficulty through the pool and cancels once every worker reports. */
  cancelPool(fields: ChallengeFields, config: PoWConfig): Promise<PoolRun>;
  /** What each of the pool's workers has answered for a request. */
  poolAnswers(id: string): { type: string; error?: string }[][];
  cores: number;
  /** Derives in the worker and seals `plaintext` under the key with a fixed IV. */
  deriveAndSeal(passphrase: string, salt: string, iv: string, plaintext: string): Promise<string>;
  decrypt(envelope: string, passphrase: string): Promise<string | null>;
  logs: string[];
  violations: string[];
}

export interface PoolRun {
  id: string;
  workers: number;
  nonce?: string;
  hash?: string;
  error?: string;
  progress: number[];
}

declare global {
  interface Window {
    __workers?: WorkerPageApi;
  }
}

const violations: string[] = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(`${e.effectiveDirective} ${e.blockedURI}`));
const logs: string[] = [];
const logger = {
  info: (...args: unknown[]) => logs.push(args.map(String).join(' ')),
  warn: (...args: unknown[]) => logs.push(args.map(String).join(' ')),
  error: (...args: unknown[]) => logs.push(args.map(String).join(' ')),
};

const makeWorker = () => new Worker('/app/action-pow-worker.js', { type: 'module', name: 'action-pow-worker' });
// The Part's single worker, and the pool that stands in for it.
// The pools and the deriver keep their workers for the whole page: the
// suite counts the workers that ran, and a loaded machine may pause longer
// than the idle time.
const KEEP_WORKERS_MS = 3_600_000;
const pow = createActionPowWorkerClient({ createWorker: makeWorker, logger, poolSize: 1, idleMs: KEEP_WORKERS_MS });
// Every answer of every pool worker, seen beside the pool's own handler.
const poolWorkers: { type: string; id: string; error?: string }[][] = [];
const pool = createActionPowWorkerClient({
  createWorker: () => {
    const worker = makeWorker();
    const seen: { type: string; id: string; error?: string }[] = [];
    poolWorkers.push(seen);
    worker.addEventListener('message', (e: MessageEvent<{ type: string; id: string; error?: string }>) =>
      seen.push({ type: e.data.type, id: e.data.id, error: e.data.error }),
    );
    return worker;
  },
  logger,
  idleMs: KEEP_WORKERS_MS,
});
const until = async (done: () => boolean) => {
  while (!done()) await new Promise((r) => setTimeout(r, 20));
};
const deriveKey = createWorkerKeyDeriver({
  createWorker: () => new Worker('/app/encryption-worker.js', { type: 'module', name: 'encryption-worker' }),
  logger,
  idleMs: KEEP_WORKERS_MS,
});

const bytes = (hex: string) => {
  const out = readHexBytes(hex, hex.length / 2);
  if (!out) throw new Error(`bad hex ${hex}`);
  return out;
};
const challengeOf = (f: ChallengeFields): PoWChallenge => ({
  actionType: f.actionType as PoWChallenge['actionType'],
  contentHash: bytes(f.contentHash),
  authorId: bytes(f.authorId),
  timestamp: f.timestamp,
  difficulty: f.difficulty,
  nonceSpace: bytes(f.nonceSpace),
});

window.__workers = {
  async mine(fields, config) {
    const progress: number[] = [];
    const { promise } = pow.computePowViaWorker(challengeOf(fields), config, (p) => progress.push(p.attempts));
    const solution = await promise;
    return { nonce: solution.nonce.toString(), hash: bytesToHex(solution.hash), progress };
  },
  async mineAndCancel(fields, config) {
    let progress = 0;
    let id = '';
    const run = pow.computePowViaWorker(challengeOf(fields), config, (p) => {
      progress = p.attempts;
      pow.cancelMining(id);
    });
    id = run.id;
    try {
      await run.promise;
      return { error: 'mined an unreachable difficulty', progress };
    } catch (error) {
      return { error: error instanceof Error ? error.message : String(error), progress };
    }
  },
  async minePool(fields, config) {
    const progress: number[] = [];
    const run = pool.computePowViaWorker(challengeOf(fields), config, (p) => progress.push(p.attempts));
    const solution = await run.promise;
    return { id: run.id, workers: poolWorkers.length, nonce: solution.nonce.toString(), hash: bytesToHex(solution.hash), progress };
  },
  async cancelPool(fields, config) {
    const progress: number[] = [];
    const run = pool.computePowViaWorker(challengeOf(fields), config, (p) => progress.push(p.attempts));
    const failed = run.promise.then(
      () => 'mined an unreachable difficulty',
      (e: unknown) => (e instanceof Error ? e.message : String(e)),
    );
    const answered = (type: string) => () => poolWorkers.every((seen) => seen.some((a) => a.id === run.id && a.type === type));
    await until(answered('progress'));
    pool.cancelMining(run.id);
    const error = await failed;
    await until(answered('result'));
    return { id: run.id, workers: poolWorkers.length, error, progress };
  },
  poolAnswers: (id) => poolWorkers.map((seen) => seen.filter((a) => a.id === id).map(({ type, error }) => ({ type, error }))),
  cores: navigator.hardwareConcurrency,
  async deriveAndSeal(passphrase, salt, iv, plaintext) {
    const key = await deriveKey(passphrase, bytes(salt));
    const sealed = await crypto.subtle.encrypt(
      { name: 'AES-GCM', iv: bytes(iv) as Uint8Array<ArrayBuffer> },
      key,
      new TextEncoder().encode(plaintext),
    );
    return bytesToHex(new Uint8Array(sealed));
  },
  decrypt: (envelope, passphrase) => decryptContent(envelope, passphrase, { deriveKey, logger }),
  logs,
  violations,
};
