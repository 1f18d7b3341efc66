// Side-by-side benchmark of the action proof of work's Argon2id at the
// testnet settings (8 MiB, 1 pass, 2 lanes): native libargon2 (the limit),
// hash-wasm in Node, on a headless Chromium page and in the forum's worker,
// and @noble/hashes in Node and on the page; then the expected mining time
// of every action type at the testnet table (2^difficulty / rate).
//
//   npm run bench:argon2id -w korvalent-frontend
// The native program comes from $KORVALENT_BUILD_DIR/bench (default: the
// repository's build folder).
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { ActionType, TESTNET_DIFFICULTY } from '../src/lib/actionPow';
import { launchChromium } from '../src/wasm/testing/chromium';
import { serveWorkerSite } from '../src/workers/testing/worker-site';
import { benchHashWasm, benchNoble, type Rate } from './argon2id-suite';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(here, '../..', process.env.KORVALENT_BUILD_DIR ?? 'build');
const nativeBench = path.join(buildDir, 'bench', 'bench_argon2id');

interface PageFigures {
  page: Rate;
  worker: number;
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

function formatTime(seconds: number): string {
  return seconds < 1 ? `${(seconds * 1000).toFixed(0)} ms` : `${seconds.toFixed(1)} s`;
}

export async function main(): Promise<void> {
  if (!existsSync(nativeBench)) throw new Error(`missing ${nativeBench}: build bench_argon2id first`);
  console.error('native libargon2 ...');
  const native = JSON.parse(execFileSync(nativeBench, ['--json'], { encoding: 'utf8' })) as {
    threads2_per_s: number;
    threads1_per_s: number;
    nonce0_hash: string;
  };
  console.error('Node ...');
  const nodeWasm = await benchHashWasm();
  const nodeNoble = await benchNoble();
  console.error('Chromium ...');
  const chromium = await chromiumFigures();

  for (const [name, hash] of [
    ['hash-wasm Node', nodeWasm.nonce0],
    ['hash-wasm Chromium', chromium.page.nonce0],
    ['noble Node', nodeNoble.nonce0],
    ['noble Chromium', chromium.noble.nonce0],
  ]) {
    if (hash !== native.nonce0_hash) throw new Error(`${name} computed ${hash}, libargon2 ${native.nonce0_hash}`);
  }

  const limit = Math.max(native.threads1_per_s, native.threads2_per_s);
  const columns: [string, number][] = [
    ['libargon2 2 threads', native.threads2_per_s],
    ['libargon2 1 thread', native.threads1_per_s],
    ['hash-wasm Node', nodeWasm.perSecond],
    ['hash-wasm Chromium page', chromium.page.perSecond],
    ['hash-wasm Chromium worker', chromium.worker],
    ['noble Node', nodeNoble.perSecond],
    ['noble Chromium page', chromium.noble.perSecond],
  ];
  console.log('Argon2id, 8 MiB, 1 pass, 2 lanes, 90-byte input (all columns agree on the hash of nonce 0)');
  console.log(`${'implementation'.padEnd(28)}${'hashes/s'.padStart(10)}${'native/x'.padStart(10)}`);
  for (const [name, rate] of columns) {
    console.log(`${name.padEnd(28)}${rate.toFixed(1).padStart(10)}${(limit / rate).toFixed(2).padStart(10)}`);
  }

  console.log('');
  console.log('expected mining time at the testnet table (2^difficulty attempts / rate)');
  const timed: [string, number][] = [
    ['native', limit],
    ['Chromium worker', chromium.worker],
    ['Chromium page', chromium.page.perSecond],
    ['noble page', chromium.noble.perSecond],
  ];
  console.log(`${'action'.padEnd(18)}${'bits'.padStart(5)}${timed.map(([n]) => n.padStart(17)).join('')}`);
  for (const [name, code] of Object.entries(ActionType)) {
    const bits = TESTNET_DIFFICULTY[code];
    const cells = timed.map(([, rate]) => formatTime(2 ** bits / rate).padStart(17));
    console.log(`${name.padEnd(18)}${String(bits).padStart(5)}${cells.join('')}`);
  }
}
