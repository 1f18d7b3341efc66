import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { defineConfig, type Plugin } from 'vitest/config';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');

// The runtime loads its WebAssembly core from beside the bundle that holds
// it ("korvalent_wasm.mjs" and its ".wasm"); the build copies both into the
// assets folder, the dev server answers for them wherever they are asked.
const wasmDir = process.env.KORVALENT_WASM_DIR ?? path.join(repoRoot, 'build', 'korvalent-wasm', 'pkg');
const WASM_FILES = ['korvalent_wasm.mjs', 'korvalent_wasm.wasm'];

function wasmCore(): Plugin {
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

// Alone in a browser the client looks for its node on the testnet port; the
// dev server names another one (a stand-in on regtest, say) when started
// with KORVALENT_NODE_ENDPOINT=http://127.0.0.1:<port>. Builds never carry it.
function servedNode(): Plugin {
  const endpoint = process.env.KORVALENT_NODE_ENDPOINT;
  return {
    name: 'korvalent-served-node',
    apply: 'serve',
    transformIndexHtml: () =>
      endpoint ? [{ tag: 'meta', attrs: { name: 'korvalent-node', content: endpoint }, injectTo: 'head' }] : [],
  };
}

// A test build mines at a lowered difficulty; the installed build never does.
const testDifficulty = process.env.KORVALENT_TEST_POW_DIFFICULTY;
if (testDifficulty !== undefined && !/^\d+$/.test(testDifficulty)) {
  throw new Error(`KORVALENT_TEST_POW_DIFFICULTY must be a whole number, got "${testDifficulty}"`);
}

// The build is served under "/client/" of the forum's shell; absolute asset
// paths keep a reload on a deep route (the shell answers "/client/a/b" with
// the client's index.html) loading the same files.
export default defineConfig(({ command }) => ({
  base: command === 'build' ? '/client/' : '/',
  plugins: [wasmCore(), servedNode()],
  define: testDifficulty === undefined ? {} : { __KORVALENT_TEST_POW_DIFFICULTY__: testDifficulty },
  worker: { format: 'es' },
  build: {
    target: 'es2022',
    modulePreload: false,
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
  },
}));
