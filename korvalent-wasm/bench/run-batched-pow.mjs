#!/usr/bin/env node
// Bundles batched-identity-pow.ts into the build folder (so that its
// imports find node_modules) and runs it against the built module.
//
//   node korvalent-wasm/bench/run-batched-pow.mjs [build folder, default build]
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const buildDir = path.resolve(root, process.argv[2] ?? 'build');
const pkgDir = path.join(buildDir, 'korvalent-wasm', 'pkg');
if (!existsSync(path.join(pkgDir, 'korvalent_wasm.wasm'))) {
  console.error(`missing ${pkgDir}/korvalent_wasm.wasm: build first (make build)`);
  process.exit(1);
}

const { build } = await import('vite');
const outDir = path.join(buildDir, 'korvalent-wasm', 'bench-bundle', 'batched-pow');
mkdirSync(outDir, { recursive: true });
await build({
  configFile: false,
  logLevel: 'error',
  build: {
    ssr: path.join(here, 'batched-identity-pow.ts'),
    outDir,
    emptyOutDir: true,
    rollupOptions: { output: { entryFileNames: 'batched-pow.mjs' } },
  },
});
const bench = await import(pathToFileURL(path.join(outDir, 'batched-pow.mjs')).href);
await bench.main(pkgDir);
