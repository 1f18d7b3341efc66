// The identity signer that the identity hooks offer to the features that
// sign: the active identity's keys and a `sign` that resolves to the 64
// signature bytes or null. Clients differ in where a browser identity's key
// comes from; those differences are the options below (a profile's
// identitySigner).
import { useCallback, useMemo } from 'react';

import { bytesToHex, readHexBytes } from '../shared/encoding';
import { useIdentityMode, type IdentityMode } from '../identity/identityMode';
import { getWasm, isWasmLoaded } from '../wasm/instance';
import { useNodeIdentity } from '../providers/NodeIdentityProvider';
import type { IdentitySignerOptions } from './identitySignerOptions';
import { useCurrentStoredIdentity, useStoredKeypair } from './useStoredKeypair';

export type { IdentitySignerOptions };

export interface IdentitySigner {
  mode: IdentityMode;
  publicKey: string | null;
  address: string | null;
  /** Node mode only: the shell's non-empty node display name. */
  displayName: string | null;
  /** The 32 key bytes (the author key of proofs of work). */
  publicKeyBytes: Uint8Array | null;
  hasIdentity: boolean;
  loading: boolean;
  sign(message: Uint8Array): Promise<Uint8Array | null>;
}


const NULL_SIGN = async (): Promise<Uint8Array | null> => null;

export function useIdentitySigner(options: IdentitySignerOptions): IdentitySigner {
  const modeState = useIdentityMode(options.parentConfigStore);
  const mode: IdentityMode = options.nodeOnly ? 'node' : modeState.mode;
  const node = useNodeIdentity();
  const stored = useCurrentStoredIdentity();
  const keypair = useStoredKeypair(mode === 'browser' && options.browserSource === 'stored-keypair');
  const storedIdentity = stored.identity;

  const seedSign = useCallback(
    async (message: Uint8Array): Promise<Uint8Array | null> => {
      const seed = storedIdentity?.seed ? readHexBytes(storedIdentity.seed, 32) : null;
      if (!seed || !isWasmLoaded()) return null;
      let kp: ReturnType<ReturnType<typeof getWasm>['WasmKeypair']['fromSeed']> | null = null;
      try {
        kp = getWasm().WasmKeypair.fromSeed(seed);
        return kp.sign(message);
      } catch {
        return null;
      } finally {
        kp?.free();
        seed.fill(0);
      }
    },
    [storedIdentity],
  );
  const keypairSign = keypair.sign;
  const storedSign = useCallback(async (message: Uint8Array) => keypairSign(message), [keypairSign]);

  return useMemo<IdentitySigner>(() => {
    if (mode === 'pending') {
      return {
        mode,
        publicKey: null,
        address: null,
        displayName: null,
        publicKeyBytes: null,
        hasIdentity: false,
        loading: true,
        sign: NULL_SIGN,
      };
    }
    if (mode === 'node') {
      const id = node.identity;
      const loading = options.nodeLoadingUntilSettled ? !id && !node.error : node.isLoading && !id;
      return {
        mode,
        publicKey: id?.publicKey ?? null,
        address: id?.address ?? null,
        displayName: options.nodeOnly ? null : modeState.nodeDisplayName,
        publicKeyBytes: id ? readHexBytes(id.publicKey, 32) : null,
        hasIdentity: !!id,
        loading,
        sign: node.sign,
      };
    }
    const base = { mode, displayName: null } as const;
    switch (options.browserSource) {
      case 'stored-keypair': {
        const complete =
          !options.requireCompleteRecord ||
          !!(storedIdentity?.seed && storedIdentity.publicKey && storedIdentity.address);
        const kp = keypair.keypair;
        const keyBytes = keypair.publicKey ?? (storedIdentity ? readHexBytes(storedIdentity.publicKey, 32) : null);
        const has = !!kp && complete;
        return {
          ...base,
          publicKey: keyBytes ? bytesToHex(keyBytes) : null,
          address: keypair.address ?? (options.requireCompleteRecord ? storedIdentity?.address ?? null : null),
          publicKeyBytes: keyBytes,
          hasIdentity: has,
          loading: keypair.isLoading,
          sign: has ? storedSign : NULL_SIGN,
        };
      }
      case 'seed-per-signature':
        return {
          ...base,
          publicKey: storedIdentity?.publicKey ?? null,
          address: storedIdentity?.address ?? null,
          publicKeyBytes: storedIdentity ? readHexBytes(storedIdentity.publicKey, 32) : null,
          hasIdentity: !!(storedIdentity?.publicKey && storedIdentity.seed),
          loading: false,
          sign: seedSign,
        };
      default:
        return {
          ...base,
          publicKey: null,
          address: null,
          publicKeyBytes: null,
          hasIdentity: false,
          loading: false,
          sign: NULL_SIGN,
        };
    }
  }, [mode, modeState, node, options, storedIdentity, keypair, storedSign, seedSign]);
}
