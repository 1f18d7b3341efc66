// Bundles the Argon2id benchmark page and the forum's action-pow worker for
// the WebKitGTK benchmark program, laid out as a client ships them (ES
// modules with shared chunks, the worker at /app/action-pow-worker.js):
//   node korvalent-frontend/bench/build-webkit-page.mjs <out folder>
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('usage: build-webkit-page.mjs <out folder>');
  process.exit(2);
}

await build({
  configFile: false,
  logLevel: 'warn',
  build: {
    outDir: path.join(out, 'app'),
    emptyOutDir: true,
    minify: false,
    lib: {
      entry: {
        entry: path.join(here, 'argon2id-page-entry.ts'),
        'action-pow-worker': path.join(here, '../src/workers/action-pow-worker.ts'),
      },
      formats: ['es'],
      fileName: (_format, name) => `${name}.js`,
    },
  },
});
mkdirSync(out, { recursive: true });
writeFileSync(
  path.join(out, 'index.html'),
  '<!doctype html><html><head><meta charset="utf-8"><title>Argon2id benchmark</title>' +
    '<script type="module" src="/app/entry.js"></script></head><body>Measuring Argon2id...</body></html>\n',
);
