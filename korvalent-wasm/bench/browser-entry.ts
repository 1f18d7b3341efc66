// The page side of the benchmark: the module loaded as a client page loads
// it, then the same measurements as in Node.
import { loadKorvalentWasm, type RawModuleFactory } from '../../korvalent-frontend/src/wasm/index';
import { benchNoble, benchWasm } from './suite';

declare global {
  interface Window {
    __bench?: unknown;
  }
}

async function run(): Promise<unknown> {
  const modulePath = '/pkg/korvalent_wasm.mjs';
  const { default: factory } = (await import(/* @vite-ignore */ modulePath)) as { default: RawModuleFactory };
  const wasm = await loadKorvalentWasm({ factory });
  return { wasm: benchWasm(wasm), noble: benchNoble() };
}

run().then(
  (r) => {
    window.__bench = r;
  },
  (e: unknown) => {
    window.__bench = { error: String(e) };
  },
);
