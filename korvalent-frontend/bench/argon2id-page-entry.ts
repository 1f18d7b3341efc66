// The page side of the Argon2id benchmark: hash-wasm and noble on the page,
// and hash-wasm in the forum's real action-pow worker (its own progress
// reports, on a difficulty it never reaches, cancelled after the window).
import { TESTNET_CONFIG } from '../src/lib/actionPow';
import { createActionPowWorkerClient, type WorkerLike } from '../src/lib/actionPowWorker';
import { BENCH_CHALLENGE, benchHashWasm, benchNoble } from './argon2id-suite';

declare global {
  interface Window {
    __bench?: unknown;
  }
}

async function workerRate(seconds: number): Promise<number> {
  const client = createActionPowWorkerClient({
    createWorker: () => new Worker('/app/action-pow-worker.js', { type: 'module' }) as unknown as WorkerLike,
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
  const page = await benchHashWasm();
  const worker = await workerRate(4);
  const noble = await benchNoble();
  return { page, worker, noble };
}

run().then(
  (r) => {
    window.__bench = r;
  },
  (e: unknown) => {
    window.__bench = { error: String(e) };
  },
);
