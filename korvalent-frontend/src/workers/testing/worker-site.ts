// Bundles a page entry together with the two forum workers (as a client's
// build packages them: ES modules with shared chunks, so they load only as
// module workers) and serves them from 127.0.0.1 under the shell's policy.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { build } from 'vite';

import { SHELL_CSP } from '../../wasm/testing/csp';
import { startStaticServer } from '../../wasm/testing/static-server';

const here = path.dirname(fileURLToPath(import.meta.url));

/** Where the page finds the workers, as the clients name their assets. */
export const ACTION_POW_WORKER_URL = '/app/action-pow-worker.js';
export const ENCRYPTION_WORKER_URL = '/app/encryption-worker.js';

export interface WorkerSite {
  url: string;
  close(): Promise<void>;
}

export async function serveWorkerSite(pageEntry: string, options: { csp?: string } = {}): Promise<WorkerSite> {
  const outDir = mkdtempSync(path.join(tmpdir(), 'korvalent-workers-'));
  try {
    await build({
      configFile: false,
      logLevel: 'error',
      build: {
        outDir,
        emptyOutDir: true,
        minify: false,
        lib: {
          entry: {
            entry: pageEntry,
            'action-pow-worker': path.join(here, '..', 'action-pow-worker.ts'),
            'encryption-worker': path.join(here, '..', 'encryption-worker.ts'),
          },
          formats: ['es'],
          fileName: (_format, name) => `${name}.js`,
        },
      },
    });
  } catch (error) {
    rmSync(outDir, { recursive: true, force: true });
    throw error;
  }
  const server = await startStaticServer({
    csp: options.csp ?? SHELL_CSP,
    mounts: { '/app/': outDir },
    pages: {
      '/index.html':
        '<!doctype html><html><head><meta charset="utf-8"><title>workers</title>' +
        '<script type="module" src="/app/entry.js"></script></head><body></body></html>',
    },
  });
  return {
    url: `${server.origin}/index.html`,
    close: async () => {
      await server.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}
