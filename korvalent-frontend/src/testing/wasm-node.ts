// Points the runtime's core loader at the built module, for Node tests.
import { setWasmSource, isWasmLoaded, initWasm } from '../lib/wasm';
import { loadBuiltModule } from '../wasm/testing/built-module';
import type { KorvalentWasm } from '../wasm';

export async function initWasmForNode(): Promise<KorvalentWasm> {
  if (!isWasmLoaded()) {
    try {
      setWasmSource(loadBuiltModule);
    } catch {
      // Already loading: wait for that load.
    }
  }
  return initWasm();
}
