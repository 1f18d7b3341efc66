// Where the tests find the module that the CMake build wrote:
// $KORVALENT_WASM_DIR, else build/korvalent-wasm/pkg under the repository root.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { loadKorvalentWasm } from '../index';
import type { RawKorvalentModule, RawModuleFactory } from '../raw';
import type { KorvalentWasm } from '../types';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../../../..');

export const builtModuleDir =
  process.env.KORVALENT_WASM_DIR ?? path.join(repoRoot, 'build', 'korvalent-wasm', 'pkg');
export const builtModuleScript = path.join(builtModuleDir, 'korvalent_wasm.mjs');
export const builtModuleBinary = path.join(builtModuleDir, 'korvalent_wasm.wasm');

async function builtFactory(): Promise<RawModuleFactory> {
  if (!existsSync(builtModuleScript) || !existsSync(builtModuleBinary)) {
    throw new Error(
      `korvalent_wasm is not built in ${builtModuleDir}: run the CMake build (make build) ` +
        'or point KORVALENT_WASM_DIR at the folder holding korvalent_wasm.mjs',
    );
  }
  const imported = (await import(/* @vite-ignore */ pathToFileURL(builtModuleScript).href)) as {
    default: RawModuleFactory;
  };
  return imported.default;
}

/** The module's interface, instantiated from the built files. */
export async function loadBuiltModule(): Promise<KorvalentWasm> {
  return loadKorvalentWasm({ factory: await builtFactory(), wasmBinary: readFileSync(builtModuleBinary) });
}

/** The bare emscripten module, without the interface. */
export async function loadBuiltRawModule(): Promise<RawKorvalentModule> {
  const factory = await builtFactory();
  return factory({ wasmBinary: readFileSync(builtModuleBinary) });
}
