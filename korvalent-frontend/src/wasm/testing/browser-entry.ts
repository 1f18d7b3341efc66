// Loaded by the browser test's page: instantiates the module the way a
// client page does (fetching korvalent_wasm.wasm beside its script) and
// reports what it computed and what the policy refused.
import { loadKorvalentWasm } from '../index';
import type { RawModuleFactory } from '../raw';

declare global {
  interface Window {
    __korvalentResult?: Record<string, unknown>;
  }
}

const violations: string[] = [];
document.addEventListener('securitypolicyviolation', (e) => {
  violations.push(`${e.effectiveDirective} ${e.blockedURI}`);
});

async function run(): Promise<Record<string, unknown>> {
  const modulePath = '/pkg/korvalent_wasm.mjs';
  const { default: factory } = (await import(/* @vite-ignore */ modulePath)) as {
    default: RawModuleFactory;
  };
  const wasm = await loadKorvalentWasm({ factory });
  const kp = wasm.WasmKeypair.fromSeed(new Uint8Array(32).fill(7));
  const message = new TextEncoder().encode('korvalent');
  const signature = kp.sign(message);
  const random = new wasm.WasmKeypair();
  const sol = wasm.mine_identity_pow(kp.publicKey(), 8);
  let evalBlocked = false;
  try {
    (0, eval)('1');
  } catch {
    evalBlocked = true;
  }
  return {
    version: wasm.version(),
    address: kp.address(),
    verified: wasm.verify_signature(kp.publicKey(), message, signature),
    randomAddress: random.address(),
    contentId: wasm.content_id(new TextEncoder().encode('abc')),
    powValid: wasm.verify_identity_pow(kp.publicKey(), sol.timestamp, sol.nonce, 8),
    powTimestamp: Number(sol.timestamp),
    decodeError: (() => {
      try {
        wasm.decode_address('vx1tmvx4v');
        return null;
      } catch (e) {
        return e;
      }
    })(),
    evalBlocked,
    violations,
  };
}

run().then(
  (result) => {
    window.__korvalentResult = result;
  },
  (e: unknown) => {
    window.__korvalentResult = { error: String(e), violations };
  },
);
