// The page's one WebAssembly core: loaded once, shared by every caller.
// The state lives on the page's global object so that a module evaluated
// again in the same page (a hot reload, a second bundle) reuses the load.
import { loadKorvalentWasm, type KorvalentWasm, type RawModuleFactory } from './index';

/** Where the core comes from; the default imports the built module. */
export type WasmSource = () => Promise<KorvalentWasm>;

/**
 * The built module's file name. Client builds put it (and its .wasm beside
 * it) in the same assets folder as the bundle that holds this runtime.
 */
export const WASM_MODULE_FILE = 'korvalent_wasm.mjs';

interface WasmState {
  wasm: KorvalentWasm | null;
  pending: Promise<KorvalentWasm> | null;
  source: WasmSource;
}

const STATE_KEY = Symbol.for('korvalent.wasm');

async function importBuiltModule(): Promise<KorvalentWasm> {
  // Resolved at run time beside this bundle; kept out of the bundler's
  // static analysis, which would try to inline the file.
  const here: string = import.meta.url;
  const url = new URL(WASM_MODULE_FILE, here).href;
  const imported = (await import(/* @vite-ignore */ url)) as { default: RawModuleFactory };
  return loadKorvalentWasm({ factory: imported.default });
}

function state(): WasmState {
  const holder = globalThis as unknown as Record<symbol, WasmState | undefined>;
  let s = holder[STATE_KEY];
  if (!s) {
    s = { wasm: null, pending: null, source: importBuiltModule };
    holder[STATE_KEY] = s;
  }
  return s;
}

/** Replaces where the core is loaded from (tests, Node); only before a load. */
export function setWasmSource(source: WasmSource): void {
  const s = state();
  if (s.wasm || s.pending) throw new Error('The WebAssembly core is already loading or loaded');
  s.source = source;
}

export function initWasm(): Promise<KorvalentWasm> {
  const s = state();
  if (s.wasm) return Promise.resolve(s.wasm);
  if (!s.pending) {
    s.pending = s.source().then(
      (wasm) => {
        s.wasm = wasm;
        s.pending = null;
        return wasm;
      },
      (error: unknown) => {
        // A failed load may be tried again (the next mount, a retry).
        s.pending = null;
        throw error;
      },
    );
  }
  return s.pending;
}

export function getWasm(): KorvalentWasm {
  const wasm = state().wasm;
  if (!wasm) throw new Error('WASM not initialized. Call initWasm() first and await its completion.');
  return wasm;
}

export function isWasmLoaded(): boolean {
  return state().wasm !== null;
}
