// Builds the runtime test page and serves it from 127.0.0.1 under the
// shell's content-security policy, with the built core beside it.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { build, type ESBuildOptions } from 'vite';

import { builtModuleDir } from '../wasm/testing/built-module';
import { SHELL_CSP } from '../wasm/testing/csp';
import { startStaticServer } from '../wasm/testing/static-server';

const here = path.dirname(fileURLToPath(import.meta.url));

const page = (title: string) =>
  '<!doctype html><html><head><meta charset="utf-8"><title>' +
  title +
  '</title><script type="module" src="/app/entry.js"></script></head><body></body></html>';

export interface RpcPage {
  /** The top page. */
  url: string;
  /** A second page of the same origin, for framing inside the first. */
  frameUrl: string;
  origin: string;
  close(): Promise<void>;
}

export interface RpcPageOptions {
  /** A test build's cap on the action difficulty (see actionPow); none by default. */
  powDifficultyCap?: number;
}

export async function serveRpcPage(options: RpcPageOptions = {}): Promise<RpcPage> {
  const bundleDir = mkdtempSync(path.join(tmpdir(), 'korvalent-rt-page-'));
  const cap = options.powDifficultyCap === undefined ? {} : { __KORVALENT_TEST_POW_DIFFICULTY__: String(options.powDifficultyCap) };
  await build({
    configFile: false,
    // Under Vitest the JSX transform would call the development runtime,
    // which the production React bundle lacks. Vite's option type leaves
    // jsxDev out but hands it on to esbuild.
    esbuild: { jsxDev: false } as ESBuildOptions,
    logLevel: 'error',
    // React reads NODE_ENV, which library builds leave alone.
    define: { 'process.env.NODE_ENV': JSON.stringify('production'), ...cap },
    build: {
      outDir: bundleDir,
      emptyOutDir: true,
      minify: false,
      lib: {
        // The action-pow worker beside the page, where the runtime's pool looks for it.
        entry: { entry: path.join(here, 'rpc-page-entry.ts'), 'action-pow-worker': path.join(here, '..', 'workers', 'action-pow-worker.ts') },
        formats: ['es'],
        fileName: (_format, name) => `${name}.js`,
      },
    },
  });
  const server = await startStaticServer({
    csp: SHELL_CSP,
    mounts: { '/app/': bundleDir, '/pkg/': builtModuleDir },
    pages: { '/index.html': page('runtime'), '/client/index.html': page('client') },
  });
  return {
    url: `${server.origin}/index.html`,
    frameUrl: `${server.origin}/client/index.html`,
    origin: server.origin,
    close: async () => {
      await server.close();
      rmSync(bundleDir, { recursive: true, force: true });
    },
  };
}
