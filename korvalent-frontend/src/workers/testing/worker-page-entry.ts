// Loaded by the workers' browser test: the page side of both workers, with
// the workers made from the site's own assets exactly as the forum makes
// them, and the policy violations the page saw.
import { createActionPowWorkerClient } from '../../lib/actionPowWorker';
import type { PoWChallenge, PoWConfig } from '../../lib/actionPow';
import { bytesToHex, readHexBytes } from '../../lib/encoding';
import { decryptContent } from '../../lib/encryption';
import { createWorkerKeyDeriver } from '../../lib/encryptionWorker';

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
  /** Derives in the worker and seals `plaintext` under the key with a fixed IV. */
  deriveAndSeal(passphrase: string, salt: string, iv: string, plaintext: string): Promise<string>;
  decrypt(envelope: string, passphrase: string): Promise<string | null>;
  logs: string[];
  violations: string[];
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

const pow = createActionPowWorkerClient({
  createWorker: () => new Worker('/app/action-pow-worker.js', { type: 'module', name: 'action-pow-worker' }),
  logger,
});
const deriveKey = createWorkerKeyDeriver({
  createWorker: () => new Worker('/app/encryption-worker.js', { type: 'module', name: 'encryption-worker' }),
  logger,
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
