#!/usr/bin/env node
// Sizes of a built web client (its Vite output folder): the main bundle, its
// stylesheet, each module worker and the WebAssembly core, raw, gzip
// (level 9, as a web server would send them) and Brotli (quality 9, as the
// shell's asset table stores them).
//   node scripts/bundle-sizes.mjs <client build folder> [label]
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const [dir, label] = process.argv.slice(2);
if (!dir) {
  console.error('usage: bundle-sizes.mjs <client build folder> [label]');
  process.exit(2);
}
const assets = path.join(dir, 'assets');
const files = readdirSync(assets).sort();

// Vite names each output "<entry>-<hash>.<ext>"; the page's entry is "index".
function role(name) {
  if (/^index-[\w-]+\.js$/.test(name)) return 'main bundle';
  if (/^index-[\w-]+\.css$/.test(name)) return 'stylesheet';
  if (/-worker-[\w-]+\.js$/.test(name)) return `worker ${name.replace(/-[\w-]{8}\.js$/, '')}`;
  if (name.endsWith('.wasm')) return 'WebAssembly core';
  if (name.endsWith('.mjs')) return 'WebAssembly loader';
  return `other ${name}`;
}

const group = (n) => n.toLocaleString('en-US');
const rows = files.map((name) => {
  const bytes = readFileSync(path.join(assets, name));
  return {
    role: role(name),
    raw: bytes.length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 9 } }).length,
  };
});
rows.sort((a, b) => b.raw - a.raw);
const total = rows.reduce((t, r) => ({ raw: t.raw + r.raw, gzip: t.gzip + r.gzip, brotli: t.brotli + r.brotli }), {
  raw: 0,
  gzip: 0,
  brotli: 0,
});
console.log(`${label ?? path.basename(dir)}: bytes raw / gzip -9 / Brotli q9`);
for (const r of [...rows, { role: 'all assets', ...total }]) {
  console.log(
    `  ${r.role.padEnd(30)} ${group(r.raw).padStart(10)} ${group(r.gzip).padStart(10)} ${group(r.brotli).padStart(10)}`,
  );
}
// Lines for the table of scripts/bench.
const name = label ?? path.basename(dir);
for (const r of [...rows.filter((r) => r.role === 'main bundle'), { role: 'all assets', ...total }]) {
  console.log(['BENCH', `bundle ${name}: ${r.role}, Brotli q9`, (r.brotli / 1024).toFixed(1), 'KiB', '-', '-'].join('\t'));
}
