#!/usr/bin/env node
// Side-by-side benchmark of the core: the native build and libsodium
// (bench_korvalent_core), the WebAssembly module in Node and in headless
// Chromium, and @noble/curves / @noble/hashes in both script hosts.
//
//   node korvalent-wasm/bench/run-bench.mjs [build folder, default build]
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const buildDir = path.resolve(root, process.argv[2] ?? 'build');
const pkgDir = path.join(buildDir, 'korvalent-wasm', 'pkg');
const nativeBench = path.join(buildDir, 'bench', 'bench_korvalent_core');
for (const f of [nativeBench, path.join(pkgDir, 'korvalent_wasm.wasm')]) {
  if (!existsSync(f)) {
    console.error(`missing ${f}: build first (make build)`);
    process.exit(1);
  }
}

// Bundles inside the build folder, so that their imports find node_modules.
const { build } = await import('vite');
const bundleDir = path.join(buildDir, 'korvalent-wasm', 'bench-bundle');
mkdirSync(bundleDir, { recursive: true });
await build({
  configFile: false,
  logLevel: 'error',
  build: {
    ssr: path.join(here, 'node-entry.ts'),
    outDir: path.join(bundleDir, 'node'),
    emptyOutDir: true,
    rollupOptions: { output: { entryFileNames: 'node.mjs' } },
  },
});
await build({
  configFile: false,
  logLevel: 'error',
  build: {
    outDir: path.join(bundleDir, 'page'),
    emptyOutDir: true,
    lib: { entry: path.join(here, 'browser-entry.ts'), formats: ['es'], fileName: () => 'entry.js' },
  },
});
const bench = await import(pathToFileURL(path.join(bundleDir, 'node', 'node.mjs')).href);

console.error('native and libsodium ...');
const native = JSON.parse(execFileSync(nativeBench, ['--json'], { encoding: 'utf8' }));
console.error('Node ...');
const node = await bench.runNode(pkgDir);
console.error('Chromium ...');
const chromium = await bench.runChromium(pkgDir, path.join(bundleDir, 'page'));
if (chromium.error) throw new Error(`the Chromium page failed: ${chromium.error}`);

const columns = [
  ['native', native.native],
  ['libsodium', native.libsodium],
  ['wasm Node', node.wasm],
  ['wasm Chromium', chromium.wasm],
  ['noble Node', node.noble],
  ['noble Chromium', chromium.noble],
];
const rows = [
  ['Ed25519 sign/s', 'sign_per_s', 0],
  ['Ed25519 verify/s', 'verify_per_s', 0],
  ['SHA-256 MB/s', 'sha256_mb_per_s', 1],
  ['identity PoW hashes/s', 'pow_hashes_per_s', 0],
];
const pad = (s, n) => String(s).padStart(n);
console.log(['', ...columns.map(([name]) => name)].map((c, i) => (i ? pad(c, 15) : c.padEnd(22))).join(''));
for (const [label, key, digits] of rows) {
  const cells = columns.map(([, f]) => pad(f[key].toFixed(digits), 15));
  console.log(label.padEnd(22) + cells.join(''));
}
console.log('');
console.log('ratios (native / wasm, wasm / noble):');
for (const [label, key] of rows) {
  const n = native.native[key];
  const parts = [
    `native/wasm Node ${(n / node.wasm[key]).toFixed(2)}`,
    `native/wasm Chromium ${(n / chromium.wasm[key]).toFixed(2)}`,
    `wasm/noble Node ${(node.wasm[key] / node.noble[key]).toFixed(2)}`,
    `wasm/noble Chromium ${(chromium.wasm[key] / chromium.noble[key]).toFixed(2)}`,
  ];
  console.log(`  ${label.padEnd(22)}${parts.join('   ')}`);
}
// For the table of scripts/bench: the WebAssembly core beside @noble in the
// same engine, and beside the native libsodium.
const units = { sign_per_s: '1/s', verify_per_s: '1/s', sha256_mb_per_s: 'MB/s', pow_hashes_per_s: '1/s' };
for (const [label, key] of rows) {
  const name = label.replace(/( MB\/s| hashes\/s|\/s)$/, '');
  for (const [engine, f] of [['Node', node], ['Chromium', chromium]]) {
    console.log(['BENCH', `wasm core ${engine}: ${name}`, f.wasm[key].toFixed(1), units[key], `@noble ${engine}`, f.noble[key].toFixed(1)].join('\t'));
  }
  console.log(['BENCH', `wasm core Node: ${name} vs native`, node.wasm[key].toFixed(1), units[key], 'native libsodium', native.libsodium[key].toFixed(1)].join('\t'));
}
