// A client's two module workers, bundled by the client's build as assets of
// their own beside the page's bundle ("action-pow-worker" mines,
// "encryption-worker" derives passphrase keys), so both load from the
// client's own origin. Where the page has no workers (tests), mining and
// key derivation stay on the page thread.
import { configureActionPowPool } from '../pow/actionPowWorker';
import type { KeyDeriver } from '../encryption/encryption';
import { createWorkerKeyDeriver } from '../encryption/encryptionWorker';
import type { Logger } from '../shared/logger';

/** Points the page's mining at a pool of action-pow workers. */
export function startClientWorkers(logger?: Logger): void {
  if (typeof Worker !== 'function') return;
  configureActionPowPool({
    logger,
    createWorker: () =>
      new Worker(new URL('../workers/action-pow-worker.ts', import.meta.url), { type: 'module', name: 'action-pow-worker' }),
  });
}

/** The page's passphrase deriver: off the page thread where workers exist. */
export function createClientKeyDeriver(logger?: Logger): KeyDeriver {
  return createWorkerKeyDeriver({
    logger,
    createWorker:
      typeof Worker === 'function'
        ? () => new Worker(new URL('../workers/encryption-worker.ts', import.meta.url), { type: 'module', name: 'encryption-worker' })
        : undefined,
  });
}
