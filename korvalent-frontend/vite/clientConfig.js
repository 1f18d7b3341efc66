// The Vite configuration every client's build shares
// ("korvalent-frontend/vite"): the WebAssembly core copied beside the
// bundle, the page it renders into, the dev server's named node, the test
// build's lowered mining difficulty, and the "/client/" base of the shell's
// client folder.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { defineConfig } from 'vitest/config';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');
const TEST_SETUP = path.join(here, '..', 'src', 'testing', 'vitest-setup.ts');

// The runtime loads its WebAssembly core from beside the bundle that holds
// it ("korvalent_wasm.mjs" and its ".wasm"); the build copies both into the
// assets folder, the dev server answers for them wherever they are asked.
const WASM_FILES = ['korvalent_wasm.mjs', 'korvalent_wasm.wasm'];

/** @type {typeof import('./clientConfig').wasmCore} */
export function wasmCore(wasmDir = process.env.KORVALENT_WASM_DIR ?? path.join(repoRoot, 'build', 'korvalent-wasm', 'pkg')) {
  return {
    name: 'korvalent-wasm-core',
    generateBundle() {
      for (const file of WASM_FILES) {
        const source = path.join(wasmDir, file);
        if (!existsSync(source)) this.error(`${source} is missing: build the WebAssembly core first (make build)`);
        this.emitFile({ type: 'asset', fileName: `assets/${file}`, source: readFileSync(source) });
      }
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const file = WASM_FILES.find((name) => req.url?.split('?')[0].endsWith(`/${name}`));
        if (!file) return next();
        res.setHeader('Content-Type', file.endsWith('.wasm') ? 'application/wasm' : 'text/javascript');
        res.end(readFileSync(path.join(wasmDir, file)));
      });
    },
  };
}

// Alone in a browser a client looks for its node on the testnet port; the
// dev server names another one (a stand-in on regtest, say) when started
// with KORVALENT_NODE_ENDPOINT=http://127.0.0.1:<port>. Builds never carry it.
/** @type {typeof import('./clientConfig').servedNode} */
export function servedNode(endpoint = process.env.KORVALENT_NODE_ENDPOINT) {
  return {
    name: 'korvalent-served-node',
    apply: 'serve',
    transformIndexHtml: () =>
      endpoint ? [{ tag: 'meta', attrs: { name: 'korvalent-node', content: endpoint }, injectTo: 'head' }] : [],
  };
}

// What the window shows from its first paint until the client mounts (the
// bundle and the core take seconds on a first open): the runtime's loading
// look, with its styles inline since no sheet has loaded yet. The root's
// first render replaces it.
export const PAGE_LOADING = `<div class="kv-page-loading" role="status" aria-label="Loading"><style>
.kv-page-loading { position: fixed; inset: 0; display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 12px; background: #0f0f0f; color: #e0e0e0; font: 14px system-ui, sans-serif; }
.kv-page-loading i { display: inline-block; width: 8px; height: 8px; margin: 0 3px; border-radius: 50%; background: #22c55e; }
.kv-page-loading p { margin: 0; }
</style><span><i></i><i></i><i></i></span><p>Loading Korvalent...</p></div>`;

// Every client starts from one page: the root its bundle renders into and the
// entry script, under the client's own title and description. The build reads
// it as the client's index.html; the dev server answers page requests with it.
/** @type {typeof import('./clientConfig').clientPage} */
export function clientPage({ title, description }) {
  const html = `<!doctype html>
<html lang="en">
  <head>
    <meta charset="utf-8" />
    <meta name="viewport" content="width=device-width, initial-scale=1" />
    <meta name="description" content="${description}" />
    <title>${title}</title>
  </head>
  <body>
    <div id="root">${PAGE_LOADING}</div>
    <script type="module" src="./src/main.tsx"></script>
  </body>
</html>
`;
  let page = '';
  return {
    name: 'korvalent-client-page',
    enforce: 'pre',
    configResolved(config) {
      page = path.join(config.root, 'index.html');
    },
    resolveId: (id) => (id === page ? page : null),
    load: (id) => (id === page ? html : null),
    configureServer(server) {
      server.middlewares.use(async (req, res, next) => {
        if (req.method !== 'GET' || !req.headers.accept?.includes('text/html')) return next();
        try {
          res.setHeader('Content-Type', 'text/html');
          // As for the page itself on any route: its script is beside it at the root.
          res.end(await server.transformIndexHtml('/index.html', html, req.originalUrl));
        } catch (error) {
          next(error);
        }
      });
    },
  };
}

/** @type {typeof import('./clientConfig').testPowDefine} */
export function testPowDefine(value = process.env.KORVALENT_TEST_POW_DIFFICULTY) {
  if (value === undefined) return {};
  if (!/^\d+$/.test(value)) throw new Error(`KORVALENT_TEST_POW_DIFFICULTY must be a whole number, got "${value}"`);
  return { __KORVALENT_TEST_POW_DIFFICULTY__: value };
}

/**
 * @type {typeof import('./clientConfig').clientViteConfig}
 * A client's whole configuration. The build is served under "/client/" of
 * the client's shell; absolute asset paths keep a reload on a deep route
 * (the shell answers "/client/a/b" with the client's index.html) loading the
 * same files. Tests run in jsdom over the client's "src".
 */
export function clientViteConfig(options = {}) {
  const define = testPowDefine();
  return defineConfig(({ command }) => ({
    ...options.extend,
    base: command === 'build' ? '/client/' : '/',
    plugins: [...(options.page ? [clientPage(options.page)] : []), wasmCore(), servedNode(), ...(options.extend?.plugins ?? [])],
    define: { ...define, ...options.extend?.define },
    worker: { format: 'es' },
    build: {
      target: 'es2022',
      modulePreload: false,
      assetsInlineLimit: 0,
      ...options.extend?.build,
    },
    test: {
      environment: 'jsdom',
      include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
      setupFiles: [TEST_SETUP],
      // Tests drive real stand-ins, and mine: give a loaded machine time.
      testTimeout: 60_000,
      hookTimeout: 180_000,
    },
  }));
}
