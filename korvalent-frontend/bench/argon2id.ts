// Side-by-side benchmark of the action proof of work's Argon2id at the
// testnet settings (8 MiB, 1 pass, 2 lanes): native libargon2 (the limit);
// the runtime's Argon2id (hash-wasm's module on one kept instance) in Node,
// on a headless Chromium page, in the forum's worker alone and in the pool
// of workers that stands in for it there, and the same in the real shell's
// WebKitGTK (page, one worker, the pool); hash-wasm's own
// argon2id() (a fresh instance and memory per call) and @noble/hashes in
// Node and on both pages; then the expected mining time of every action
// type at the testnet table (2^difficulty / rate). scripts/bench runs it on
// every core and again pinned to two (taskset).
//
//   npm run bench:argon2id -w korvalent-frontend   (scripts/bench runs it)
// The native programs come from $KORVALENT_BUILD_DIR/bench (default: the
// repository's build folder); the WebKitGTK one needs a display.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { ActionType, TESTNET_DIFFICULTY } from '../src/pow/actionPow';
import { launchChromium } from '../src/wasm/testing/chromium';
import { serveWorkerSite } from '../src/workers/testing/worker-site';
import { hasWasmSimd, type Argon2idEngineKind } from '../src/pow/argon2id';
import { benchEngines, benchHashWasm, benchNoble, benchRuntime, type Rate } from './argon2id-suite';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(here, '../..', process.env.KORVALENT_BUILD_DIR ?? 'build');
const nativeBench = path.join(buildDir, 'bench', 'bench_argon2id');
const webkitBench = path.join(buildDir, 'bench', 'bench_argon2id_webkit');

interface PageFigures {
  /** The runtime's Argon2id on the page. */
  page: Rate;
  /** The runtime's Argon2id in the forum's worker. */
  worker: number;
  /** The pool of workers over one challenge (all workers' attempts). */
  pool: { perSecond: number; workers: number };
  /** A pool of two workers. */
  pool2: { perSecond: number; workers: number };
  engine: { cores: number; simd: boolean; sharedMemory: boolean };
  /** Each kept engine on the page. */
  engines: Partial<Record<Argon2idEngineKind, Rate>>;
  /** hash-wasm's argon2id() on the page. */
  perCall: Rate;
  noble: Rate;
}

async function chromiumFigures(): Promise<PageFigures> {
  const site = await serveWorkerSite(path.join(here, 'argon2id-page-entry.ts'));
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.goto(site.url);
    await page.waitForFunction(() => window.__bench !== undefined, null, { timeout: 300_000, polling: 500 });
    const result = (await page.evaluate(() => window.__bench)) as PageFigures | { error: string };
    if ('error' in result) throw new Error(`the Chromium page failed: ${result.error}`);
    return result;
  } finally {
    await browser.close();
    await site.close();
  }
}

function webkitFigures(): PageFigures {
  if (!existsSync(webkitBench)) throw new Error(`missing ${webkitBench}: build bench_argon2id_webkit first`);
  if (!process.env.DISPLAY) throw new Error('no display for the WebKitGTK window: run under scripts/bench (Xvfb)');
  return JSON.parse(execFileSync(webkitBench, ['--json'], { encoding: 'utf8', timeout: 600_000 })) as PageFigures;
}

function formatTime(seconds: number): string {
  return seconds < 1 ? `${(seconds * 1000).toFixed(0)} ms` : `${seconds.toFixed(1)} s`;
}

export async function main(): Promise<void> {
  if (!existsSync(nativeBench)) throw new Error(`missing ${nativeBench}: build bench_argon2id first`);
  console.error('native libargon2 ...');
  const native = JSON.parse(execFileSync(nativeBench, ['--json'], { encoding: 'utf8' })) as {
    threads2_per_s: number;
    threads1_per_s: number;
    /** One single-threaded stream per usable core, all at once. */
    streams: number;
    streams_per_s: number;
    nonce0_hash: string;
  };
  console.error('Node ...');
  const nodeRuntime = await benchRuntime();
  const nodePerCall = await benchHashWasm();
  const nodeNoble = await benchNoble();
  const nodeEngines = await benchEngines(hasWasmSimd());
  console.error('Chromium ...');
  const chromium = await chromiumFigures();
  console.error('WebKitGTK ...');
  const webkit = webkitFigures();

  const hashes: [string, string][] = [
    ['runtime Node', nodeRuntime.nonce0],
    ['hash-wasm Node', nodePerCall.nonce0],
    ['noble Node', nodeNoble.nonce0],
  ];
  for (const [engine, f] of [
    ['Chromium', chromium],
    ['WebKitGTK', webkit],
  ] as const) {
    hashes.push([`runtime ${engine}`, f.page.nonce0], [`hash-wasm ${engine}`, f.perCall.nonce0], [`noble ${engine}`, f.noble.nonce0]);
  }
  for (const [where, engines] of [
    ['Node', nodeEngines],
    ['Chromium', chromium.engines],
    ['WebKitGTK', webkit.engines],
  ] as const) {
    for (const [kind, rate] of Object.entries(engines)) hashes.push([`${kind} ${where}`, rate.nonce0]);
  }
  for (const [name, hash] of hashes) {
    if (hash !== native.nonce0_hash) throw new Error(`${name} computed ${hash}, libargon2 ${native.nonce0_hash}`);
  }

  const limit = Math.max(native.threads1_per_s, native.threads2_per_s);
  const columns: [string, number][] = [
    ['libargon2 2 threads', native.threads2_per_s],
    ['libargon2 1 thread', native.threads1_per_s],
    [`libargon2 ${native.streams} streams of 1 thread`, native.streams_per_s],
    ['runtime Node', nodeRuntime.perSecond],
    ['runtime Chromium page', chromium.page.perSecond],
    ['runtime Chromium worker', chromium.worker],
    ['runtime WebKitGTK page', webkit.page.perSecond],
    ['runtime WebKitGTK worker', webkit.worker],
    [`runtime Chromium pool (${chromium.pool.workers} workers)`, chromium.pool.perSecond],
    [`runtime WebKitGTK pool (${webkit.pool.workers} workers)`, webkit.pool.perSecond],
    ['runtime Chromium pool of 2 workers', chromium.pool2.perSecond],
    ['runtime WebKitGTK pool of 2 workers', webkit.pool2.perSecond],
    ...(['hash-wasm', 'scalar', 'simd'] as const).flatMap((kind) =>
      (
        [
          ['Node', nodeEngines],
          ['Chromium page', chromium.engines],
          ['WebKitGTK page', webkit.engines],
        ] as const
      ).flatMap(([where, engines]): [string, number][] => (engines[kind] ? [[`engine ${kind} ${where}`, engines[kind].perSecond]] : [])),
    ),
    ['hash-wasm argon2id() Node', nodePerCall.perSecond],
    ['hash-wasm argon2id() Chromium page', chromium.perCall.perSecond],
    ['hash-wasm argon2id() WebKitGTK page', webkit.perCall.perSecond],
    ['noble Node', nodeNoble.perSecond],
    ['noble Chromium page', chromium.noble.perSecond],
    ['noble WebKitGTK page', webkit.noble.perSecond],
  ];
  const cpus = availableParallelism();
  console.log(`Argon2id, 8 MiB, 1 pass, 2 lanes, 90-byte input, on ${cpus} CPUs (all columns agree on the hash of nonce 0)`);
  for (const [engine, f] of [
    ['Chromium', chromium],
    ['WebKitGTK', webkit],
  ] as const) {
    console.log(`${engine}: reports ${f.engine.cores} cores; WebAssembly SIMD ${f.engine.simd ? 'validates' : 'absent'}; shared memory for threads ${f.engine.sharedMemory ? 'available' : 'absent (the page is not cross-origin isolated)'}`);
  }
  console.log('runtime = the kept engine the runtime picks (the own scalar module); engine hash-wasm = hash-wasm\'s module kept;');
  console.log('engine scalar / simd = the own fill module without / with SIMD; hash-wasm argon2id() = a fresh instance per call');
  console.log(`${'implementation'.padEnd(38)}${'hashes/s'.padStart(10)}${'native/x'.padStart(10)}`);
  for (const [name, rate] of columns) {
    console.log(`${name.padEnd(38)}${rate.toFixed(1).padStart(10)}${(limit / rate).toFixed(2).padStart(10)}`);
  }
  // For the table of scripts/bench.
  for (const [name, rate] of columns) {
    if (name.startsWith('libargon2')) continue;
    console.log(['BENCH', `Argon2id ${name}, ${cpus} CPUs`, rate.toFixed(1), 'hash/s', 'native libargon2 best', limit.toFixed(1)].join('\t'));
  }

  console.log('');
  console.log(`ratios in this run (the pool against ${native.streams} native single-thread streams at once; the worker against the page)`);
  const ratios: [string, number, number][] = [
    ['WebKitGTK pool / native streams', webkit.pool.perSecond / native.streams_per_s, 0.6],
    ['WebKitGTK worker / WebKitGTK page', webkit.worker / webkit.page.perSecond, 0.9],
    ['WebKitGTK pool of 2 / 2 native threads', webkit.pool2.perSecond / (2 * native.threads1_per_s), 0.6],
    ['Chromium pool / native streams', chromium.pool.perSecond / native.streams_per_s, 0.6],
    ['Chromium worker / Chromium page', chromium.worker / chromium.page.perSecond, 0.9],
  ];
  for (const [name, ratio, aim] of ratios) {
    console.log(`${name.padEnd(42)}${ratio.toFixed(2).padStart(8)}   aim ${aim.toFixed(1)}${ratio >= aim ? '' : '  (below)'}`);
  }
  // The two aims of the table of scripts/bench, each rate beside the rate it is measured against.
  const aimed: [string, number, string, number][] = [
    ['WebKitGTK pool (aim 0.6 of native streams)', webkit.pool.perSecond, `libargon2 ${native.streams} streams of 1 thread`, native.streams_per_s],
    ['WebKitGTK worker (aim 0.9 of the page)', webkit.worker, 'runtime WebKitGTK page', webkit.page.perSecond],
  ];
  for (const [name, rate, reference, referenceRate] of aimed) {
    console.log(['BENCH', `Argon2id ${name}, ${cpus} CPUs`, rate.toFixed(1), 'hash/s', reference, referenceRate.toFixed(1)].join('\t'));
  }

  console.log('');
  console.log('expected mining time at the testnet table (2^difficulty attempts / rate)');
  const timed: [string, number][] = [
    ['libargon2 2 thr', native.threads2_per_s],
    ['libargon2 best', limit],
    ['WebKitGTK pool', webkit.pool.perSecond],
    ['Chromium pool', chromium.pool.perSecond],
    ['Chromium worker', chromium.worker],
    ['WebKitGTK worker', webkit.worker],
    ['WebKitGTK page', webkit.page.perSecond],
    ['WebKit per call', webkit.perCall.perSecond],
  ];
  console.log(`${'action'.padEnd(18)}${'bits'.padStart(5)}${timed.map(([n]) => n.padStart(17)).join('')}`);
  for (const [name, code] of Object.entries(ActionType)) {
    const bits = TESTNET_DIFFICULTY[code];
    const cells = timed.map(([, rate]) => formatTime(2 ** bits / rate).padStart(17));
    console.log(`${name.padEnd(18)}${String(bits).padStart(5)}${cells.join('')}`);
  }
}
