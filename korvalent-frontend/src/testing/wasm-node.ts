// Points the runtime's core loader at the built module, for Node tests.
import { setWasmSource, isWasmLoaded, initWasm } from '../wasm/instance';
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

/** The hex public key and the address of the key pair made from a hex seed. */
export function keyOfSeed(wasm: KorvalentWasm, seedHex: string): { publicKey: string; address: string } {
  const kp = wasm.WasmKeypair.fromSeed(Uint8Array.from(Buffer.from(seedHex, 'hex')));
  try {
    return { publicKey: Buffer.from(kp.publicKey()).toString('hex'), address: kp.address() };
  } finally {
    kp.free();
  }
}
