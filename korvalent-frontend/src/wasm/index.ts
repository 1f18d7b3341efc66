// The WebAssembly core for the clients: instantiate the emscripten module
// korvalent_wasm once and hand out its JavaScript interface.
import { bindKorvalentWasm } from './glue';
import type { RawModuleFactory, RawModuleOptions } from './raw';
import type { KorvalentWasm } from './types';

export type {
  KorvalentWasm,
  ModuleOnlyClass,
  WasmDecayState,
  WasmKeypair,
  WasmKeypairConstructor,
  WasmPowSolution,
} from './types';
export type { RawModuleFactory } from './raw';
export { bindKorvalentWasm } from './glue';

export interface LoadKorvalentWasmOptions {
  /** The default export of korvalent_wasm.mjs. */
  factory: RawModuleFactory;
  /** The module's bytes, for script hosts that cannot fetch it (Node). */
  wasmBinary?: ArrayBuffer | Uint8Array;
  /** The URL of korvalent_wasm.wasm when it is not beside the script. */
  wasmUrl?: string;
}

/**
 * Instantiates the module and runs `init`. In a page the module fetches
 * korvalent_wasm.wasm beside its script (or from `wasmUrl`) and compiles it
 * while it streams in.
 */
export async function loadKorvalentWasm(options: LoadKorvalentWasmOptions): Promise<KorvalentWasm> {
  const moduleOptions: RawModuleOptions = {};
  if (options.wasmBinary) moduleOptions.wasmBinary = options.wasmBinary;
  const { wasmUrl } = options;
  if (wasmUrl !== undefined) {
    moduleOptions.locateFile = (path, prefix) => (path.endsWith('.wasm') ? wasmUrl : prefix + path);
  }
  const raw = await options.factory(moduleOptions);
  const wasm = bindKorvalentWasm(raw);
  wasm.init();
  return wasm;
}
