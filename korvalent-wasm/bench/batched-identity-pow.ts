// Time and attempts of the feed's batched identity miner (the real usePow
// hook, rendered with React in a jsdom window, over the built module) for a
// number of fresh keys at 16 and 20 bits. run-batched-pow.mjs bundles and
// runs it (bench_batched_identity_pow in the build's bench folder).
import { JSDOM } from 'jsdom';
import { createElement } from 'react';

interface Run {
  ms: number;
  attempts: number;
}

function stats(values: number[]): { mean: number; median: number; max: number } {
  const sorted = [...values].sort((a, b) => a - b);
  const mean = values.reduce((a, b) => a + b, 0) / values.length;
  return { mean, median: sorted[Math.floor(sorted.length / 2)], max: sorted[sorted.length - 1] };
}

export async function main(pkgDir: string): Promise<void> {
  process.env.KORVALENT_WASM_DIR = pkgDir;
  const dom = new JSDOM('<!doctype html><html><body></body></html>');
  const g = globalThis as Record<string, unknown>;
  g.window = dom.window;
  g.document = dom.window.document;
  g.HTMLElement = dom.window.HTMLElement;

  const { createRoot } = await import('react-dom/client');
  const { setWasmSource, initWasm } = await import('../../korvalent-frontend/src/wasm/instance');
  const { loadBuiltModule } = await import('../../korvalent-frontend/src/wasm/testing/built-module');
  const { usePow } = await import('../../korvalent-frontend/src/pow/usePow');
  type Pow = ReturnType<typeof usePow>;

  setWasmSource(loadBuiltModule);
  const wasm = await initWasm();

  const mineOnce = (difficulty: number): Promise<Run> =>
    new Promise((resolve, reject) => {
      const kp = new wasm.WasmKeypair();
      const key = kp.publicKey();
      kp.free();
      const container = document.createElement('div');
      const root = createRoot(container);
      let started = false;
      const Probe = () => {
        const pow: Pow = usePow({ batched: true });
        if (!started) {
          started = true;
          queueMicrotask(() => pow.mine(key, difficulty));
        }
        if (pow.state === 'complete' || pow.state === 'error') {
          const done = { ...pow };
          setTimeout(() => {
            root.unmount();
            if (done.state === 'error' || !done.solution) return reject(new Error('mining failed'));
            const { nonce, timestamp, elapsedMs } = done.solution;
            if (!wasm.verify_identity_pow(key, BigInt(timestamp), BigInt(nonce), difficulty)) {
              return reject(new Error('the proof does not verify'));
            }
            resolve({ ms: elapsedMs, attempts: done.attempts });
          }, 0);
        }
        return null;
      };
      root.render(createElement(Probe));
    });

  for (const [difficulty, keys] of [
    [16, 40],
    [20, 20],
  ] as const) {
    const runs: Run[] = [];
    for (let i = 0; i < keys; i++) runs.push(await mineOnce(difficulty));
    const t = stats(runs.map((r) => r.ms / 1000));
    const a = stats(runs.map((r) => r.attempts));
    console.log(
      `batched identity pow, ${difficulty} bits, ${keys} keys: ` +
        `seconds mean ${t.mean.toFixed(3)} median ${t.median.toFixed(3)} max ${t.max.toFixed(3)}; ` +
        `attempts mean ${Math.round(a.mean)} median ${a.median} max ${a.max} (expected mean ${2 ** difficulty})`,
    );
  }
}
