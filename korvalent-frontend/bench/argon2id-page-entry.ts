// The page side of the Argon2id benchmark: the runtime's Argon2id,
// hash-wasm's argon2id() and noble on the page, and the runtime's in the
// forum's real action-pow worker (its own progress reports, on a difficulty
// it never reaches, cancelled after the window).
// The figures land in window.__bench (Chromium, read by Playwright) and, in
// a native window, go to the program through its "bench_result" command.
import { TESTNET_CONFIG } from '../src/lib/actionPow';
import { createActionPowWorkerClient } from '../src/lib/actionPowWorker';
import { isInNativeWindow } from '../src/lib/native';
import { BENCH_CHALLENGE, benchHashWasm, benchNoble, benchRuntime } from './argon2id-suite';

declare global {
  interface Window {
    __bench?: unknown;
  }
}

async function workerRate(seconds: number): Promise<number> {
  const client = createActionPowWorkerClient({
    createWorker: () => new Worker('/app/action-pow-worker.js', { type: 'module' }),
  });
  let rate = 0;
  let id = '';
  const run = client.computePowViaWorker({ ...BENCH_CHALLENGE, difficulty: 255 }, TESTNET_CONFIG, (p) => {
    // The first report includes the worker's start-up; use the later ones.
    if (p.attempts > 10) rate = p.hashRate;
    if (p.elapsedMs > seconds * 1000) client.cancelMining(id);
  });
  id = run.id;
  await run.promise.catch(() => undefined);
  return rate;
}

async function run(): Promise<unknown> {
  const page = await benchRuntime();
  const worker = await workerRate(4);
  const perCall = await benchHashWasm();
  const noble = await benchNoble();
  return { page, worker, perCall, noble };
}

function report(result: unknown): void {
  window.__bench = result;
  if (isInNativeWindow()) void window.__WEBFRAME__!.invoke('bench_result', { result });
}

run().then(report, (e: unknown) => report({ error: String(e) }));
