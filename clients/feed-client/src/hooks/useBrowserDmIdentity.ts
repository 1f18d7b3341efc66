// The browser identity as direct messages need it: the key agreement takes
// the X25519 secret from the seed, so only a browser identity with its seed
// on this device can request, accept or read a conversation.
import { getWasm, isWasmLoaded, readHexBytes, useIdentityContext, type DmIdentity } from 'korvalent-frontend';
import { useMemo } from 'react';

export interface BrowserDmIdentity extends DmIdentity {
  address: string;
}

/** Null in node mode, without an identity, or when the seed is not here. */
export function useBrowserDmIdentity(): BrowserDmIdentity | null {
  const { identity, mode } = useIdentityContext();
  return useMemo(() => {
    if (mode === 'node' || !identity?.seed) return null;
    const seed = readHexBytes(identity.seed, 32);
    if (!seed) return null;
    return {
      publicKey: identity.publicKey.toLowerCase(),
      address: identity.address,
      seed,
      async sign(message: Uint8Array) {
        if (!isWasmLoaded()) return null;
        const keypair = getWasm().WasmKeypair.fromSeed(seed);
        try {
          return keypair.sign(message);
        } finally {
          keypair.free();
        }
      },
    };
  }, [identity, mode]);
}
