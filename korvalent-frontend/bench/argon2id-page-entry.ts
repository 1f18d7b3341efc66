// The page side of the Argon2id benchmark: the runtime's Argon2id,
// hash-wasm's argon2id() and noble on the page; the runtime's in the
// forum's real action-pow worker alone and in the pool of workers that
// stands in for it (their own progress reports, on a difficulty never
// reached, cancelled after the window); and what the engine offers for a
// faster hash (WebAssembly SIMD, shared memory for threads).
// The figures land in window.__bench (Chromium, read by Playwright) and, in
// a native window, go to the program through its "bench_result" command.
import { TESTNET_CONFIG } from '../src/pow/actionPow';
import { createActionPowWorkerClient } from '../src/pow/actionPowWorker';
import { isInNativeWindow } from '../src/rpc/native';
import { hasWasmSimd } from '../src/pow/argon2id';
import { BENCH_CHALLENGE, benchEngines, benchHashWasm, benchNoble, benchRuntime } from './argon2id-suite';

declare global {
  interface Window {
    __bench?: unknown;
  }
}

interface PoolRate {
  perSecond: number;
  workers: number;
}

// The rate between the first report after the workers' start-up and the
// last one of the window, over every worker's attempts.
async function poolRate(seconds: number, poolSize?: number): Promise<PoolRate> {
  const made: Worker[] = [];
  const client = createActionPowWorkerClient({
    poolSize,
    createWorker: () => {
      const worker = new Worker('/app/action-pow-worker.js', { type: 'module' });
      made.push(worker);
      return worker;
    },
  });
  let first: { at: number; attempts: number } | null = null;
  let last: { at: number; attempts: number } | null = null;
  let id = '';
  const run = client.computePowViaWorker({ ...BENCH_CHALLENGE, difficulty: 255 }, TESTNET_CONFIG, (p) => {
    const at = performance.now();
    if (p.elapsedMs < 1000) return;
    first ??= { at, attempts: p.attempts };
    last = { at, attempts: p.attempts };
    if (at - first.at > seconds * 1000) client.cancelMining(id);
  });
  id = run.id;
  await run.promise.catch(() => undefined);
  for (const worker of made) worker.terminate();
  const a = first as { at: number; attempts: number } | null;
  const b = last as { at: number; attempts: number } | null;
  const perSecond = a && b && b.at > a.at ? ((b.attempts - a.attempts) / (b.at - a.at)) * 1000 : 0;
  return { perSecond, workers: made.length };
}

async function run(): Promise<unknown> {
  const page = await benchRuntime();
  const worker = (await poolRate(4, 1)).perSecond;
  const pool = await poolRate(6);
  // Two workers whatever the page reports: what a pool the size of a
  // two-core machine does where the engine reports more cores than the
  // process may use (WebKitGTK under taskset).
  const pool2 = await poolRate(6, 2);
  const engines = await benchEngines(hasWasmSimd());
  const perCall = await benchHashWasm();
  const noble = await benchNoble();
  const engine = {
    cores: navigator.hardwareConcurrency,
    simd: hasWasmSimd(),
    sharedMemory: typeof SharedArrayBuffer === 'function' && globalThis.crossOriginIsolated === true,
  };
  return { page, worker, pool, pool2, engines, perCall, noble, engine };
}

function report(result: unknown): void {
  window.__bench = result;
  if (isInNativeWindow()) void window.__WEBFRAME__!.invoke('bench_result', { result });
}

run().then(report, (e: unknown) => report({ error: String(e) }));
