// Loaded by the browser tests' and the benchmark's page: loads the core the
// way a client does and hands the runtime to the driving script.
import * as runtime from '../index';
import type { RawModuleFactory } from '../wasm';

declare global {
  interface Window {
    __runtime?: typeof runtime;
    __runtimeReady?: Promise<void>;
    __logs?: unknown[];
  }
}

window.__logs = [];
window.addEventListener('message', (event) => {
  window.__logs!.push({ origin: event.origin, data: event.data, fromFrame: event.source !== window });
});

window.__runtime = runtime;
window.__runtimeReady = (async () => {
  runtime.setWasmSource(async () => {
    const modulePath = '/pkg/korvalent_wasm.mjs';
    const { default: factory } = (await import(/* @vite-ignore */ modulePath)) as { default: RawModuleFactory };
    return runtime.loadKorvalentWasm({ factory });
  });
  await runtime.initWasm();
})();
