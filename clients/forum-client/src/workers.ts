// The forum's two module workers, bundled as their own assets beside the
// page's bundle ("action-pow-worker" mines, "encryption-worker" derives
// passphrase keys), so both load from the client's own origin.
import { configureActionPowPool, createWorkerKeyDeriver, type KeyDeriver } from 'korvalent-frontend';

import { logger } from './lib/logger';

export function startWorkers(): void {
  if (typeof Worker !== 'function') return;
  configureActionPowPool({
    logger,
    createWorker: () =>
      new Worker(new URL('../../../korvalent-frontend/src/workers/action-pow-worker.ts', import.meta.url), {
        type: 'module',
        name: 'action-pow-worker',
      }),
  });
}

/** The page's one passphrase deriver: off the page thread where workers exist. */
export const forumKeyDeriver: KeyDeriver = createWorkerKeyDeriver({
  logger,
  createWorker:
    typeof Worker === 'function'
      ? () =>
          new Worker(new URL('../../../korvalent-frontend/src/workers/encryption-worker.ts', import.meta.url), {
            type: 'module',
            name: 'encryption-worker',
          })
      : undefined,
});
