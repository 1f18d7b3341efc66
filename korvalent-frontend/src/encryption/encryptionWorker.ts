// The forum derives passphrase keys (PBKDF2, 100,000 iterations) in a
// module worker so the page does not stall: the worker's handler (started
// by workers/encryption-worker.ts) and the page's deriver, which starts the
// worker on demand and ends it once idle.
import { derivePassphraseKey, type KeyDeriver } from './encryption';

export interface DeriveRequest {
  type: 'deriveKey';
  id: string;
  passphrase: string;
  salt: Uint8Array;
}
export interface DeriveResult {
  type: 'deriveKeyResult';
  id: string;
  key?: Uint8Array;
  error?: string;
}

export interface DeriveWorkerEndpoint {
  postMessage(message: DeriveResult, transfer?: Transferable[]): void;
  addEventListener(type: 'message', listener: (event: { data: DeriveRequest }) => void): void;
}

export function runEncryptionWorker(scope: DeriveWorkerEndpoint): void {
  scope.addEventListener('message', (event) => {
    const { data } = event;
    if (data?.type !== 'deriveKey') return;
    derivePassphraseKey(data.passphrase, data.salt, true)
      .then((key) => crypto.subtle.exportKey('raw', key))
      .then(
        (raw) => scope.postMessage({ type: 'deriveKeyResult', id: data.id, key: new Uint8Array(raw) }, [raw]),
        (error: unknown) =>
          scope.postMessage({ type: 'deriveKeyResult', id: data.id, error: error instanceof Error ? error.message : 'Unknown error' }),
      );
  });
}

/** The page side's view of the derivation worker: a DOM Worker fits as it is. */
export interface DeriveWorkerLike {
  postMessage(message: DeriveRequest): void;
  onmessage: ((event: MessageEvent<DeriveResult>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  terminate?(): void;
}

export interface WorkerDeriverOptions {
  /** Makes the module worker from the client's own "encryption-worker" asset. */
  createWorker?: () => DeriveWorkerLike;
  timeoutMs?: number;
  /** How long the worker outlives its last request; `KEY_DERIVATION_IDLE_MS` by default. */
  idleMs?: number;
  logger?: { warn(...args: unknown[]): void; error(...args: unknown[]): void };
}

export const KEY_DERIVATION_TIMEOUT_MS = 30_000;
/**
 * The worker ends this long after its last request settles: a worker holds
 * a realm of its own for nothing between unlocks, which come in bursts (a
 * post's body, then its images); the next burst starts it again.
 */
export const KEY_DERIVATION_IDLE_MS = 5_000;

/** One per page: the forum's deriver, falling back to the page without workers. */
export function createWorkerKeyDeriver(options: WorkerDeriverOptions = {}): KeyDeriver {
  const log = options.logger ?? console;
  const timeoutMs = options.timeoutMs ?? KEY_DERIVATION_TIMEOUT_MS;
  const idleMs = options.idleMs ?? KEY_DERIVATION_IDLE_MS;
  let counter = 0;
  let worker: DeriveWorkerLike | null = null;
  let idleTimer: ReturnType<typeof setTimeout> | null = null;
  const pending = new Map<string, { resolve(key: CryptoKey): void; reject(error: Error): void; timer: ReturnType<typeof setTimeout> }>();

  const retire = () => {
    idleTimer = null;
    if (pending.size > 0 || !worker) return;
    worker.terminate?.();
    worker = null;
  };
  const settle = (id: string) => {
    const entry = pending.get(id);
    if (entry) {
      clearTimeout(entry.timer);
      pending.delete(id);
      // The last request to settle starts the idle clock (a timed-out one
      // too: a worker that never answered is ended with it).
      if (pending.size === 0 && worker && idleTimer === null) idleTimer = setTimeout(retire, idleMs);
    }
    return entry;
  };

  const obtain = (): DeriveWorkerLike | null => {
    if (worker) return worker;
    if (!options.createWorker) return null;
    try {
      const created = options.createWorker();
      created.onmessage = ({ data }) => {
        const entry = settle(data?.id);
        if (!entry) return;
        if (typeof data.error === 'string') entry.reject(new Error(data.error));
        else if (data.key instanceof Uint8Array) {
          const bytes = data.key as Uint8Array<ArrayBuffer>;
          crypto.subtle
            .importKey('raw', bytes, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt'])
            .then(entry.resolve, entry.reject)
            .finally(() => bytes.fill(0));
        } else entry.reject(new Error('No key in response'));
      };
      created.onerror = (event) => {
        log.error('[Encryption] Worker error:', event);
        for (const id of [...pending.keys()]) settle(id)?.reject(new Error('Worker error'));
        created.terminate?.();
        if (worker === created) worker = null;
      };
      worker = created;
      return created;
    } catch (error) {
      log.warn('[Encryption] Failed to create worker, falling back to main thread:', error);
      return null;
    }
  };

  return (passphrase, salt) => {
    if (idleTimer !== null) {
      clearTimeout(idleTimer);
      idleTimer = null;
    }
    const target = obtain();
    if (!target) return derivePassphraseKey(passphrase, salt);
    const id = `derive-${++counter}`;
    return new Promise<CryptoKey>((resolve, reject) => {
      const timer = setTimeout(() => {
        if (settle(id)) reject(new Error('Key derivation timed out'));
      }, timeoutMs);
      pending.set(id, { resolve, reject, timer });
      target.postMessage({ type: 'deriveKey', id, passphrase, salt: salt.slice() });
    });
  };
}
