// Key pairs of the browser identity: the stored one made from its seed, and
// a fresh one before it is saved. Both are released when replaced, cleared
// or unmounted; the seed never leaves memory.
import { useCallback, useEffect, useRef, useState } from 'react';

import { readHexBytes } from '../shared/encoding';
import { loadStoredIdentity, type StoredIdentity } from '../identity/identityStore';
import { getWasm, isWasmLoaded } from '../wasm/instance';
import { useOptionalIdentityContext } from '../providers/IdentityProvider';
import type { WasmKeypair } from '../wasm';
import { useKorvalent } from './useKorvalent';
import { errorMessage } from '../rpc/rpcErrors';

export interface StoredKeypairValue {
  keypair: WasmKeypair | null;
  publicKey: Uint8Array | null;
  address: string | null;
  isLoading: boolean;
  error: string | null;
  /** Synchronous; null without a key pair. */
  sign(message: Uint8Array): Uint8Array | null;
}

function useCoreLoaded(): boolean {
  return useKorvalent().isLoaded || isWasmLoaded();
}

/** The stored identity: the provider's when one is mounted, else read once on mount. */
export function useCurrentStoredIdentity(): { identity: StoredIdentity | null; loading: boolean } {
  const context = useOptionalIdentityContext();
  const [own, setOwn] = useState<{ identity: StoredIdentity | null; loading: boolean }>({
    identity: null,
    loading: !context,
  });
  useEffect(() => {
    if (context) return;
    let live = true;
    loadStoredIdentity()
      .then(
        (identity) => live && setOwn({ identity, loading: false }),
        (error: unknown) => {
          console.error('Failed to load identity:', errorMessage(error, String(error)));
          if (live) setOwn({ identity: null, loading: false });
        },
      );
    return () => {
      live = false;
    };
  }, [context]);
  return context ? { identity: context.identity, loading: context.isLoading } : own;
}

/** `enabled` false: make no key pair (a signer whose client signs otherwise). */
export function useStoredKeypair(enabled: boolean = true): StoredKeypairValue {
  const loaded = useCoreLoaded() && enabled;
  const { identity, loading } = useCurrentStoredIdentity();
  const seed = identity?.seed ?? '';
  const [state, setState] = useState<{ keypair: WasmKeypair | null; error: string | null }>({
    keypair: null,
    error: null,
  });
  // The seed the current state was made for: until the effect has made the
  // key pair of a newly saved seed, the hook is still loading rather than
  // reporting "no key pair" (a guard would send the user away meanwhile).
  const [madeFor, setMadeFor] = useState<string | null>(null);

  useEffect(() => {
    if (!loaded || loading) return;
    let keypair: WasmKeypair | null = null;
    if (!seed) {
      setState({ keypair: null, error: null });
    } else {
      const bytes = readHexBytes(seed, 32);
      if (!bytes) {
        const length = /^[0-9a-fA-F]*$/.test(seed) && seed.length % 2 === 0 ? seed.length / 2 : seed.length;
        setState({ keypair: null, error: `Invalid seed length: ${length} (expected 32)` });
      } else {
        try {
          keypair = getWasm().WasmKeypair.fromSeed(bytes);
          setState({ keypair, error: null });
        } catch (error) {
          const message = errorMessage(error, 'Failed to create keypair');
          setState({ keypair: null, error: message });
        } finally {
          bytes.fill(0);
        }
      }
    }
    setMadeFor(seed);
    return () => keypair?.free();
  }, [loaded, loading, seed]);

  const keypair = state.keypair;
  const sign = useCallback(
    (message: Uint8Array): Uint8Array | null => {
      if (!keypair) {
        console.warn('[useStoredKeypair] Cannot sign - no keypair');
        return null;
      }
      return keypair.sign(message);
    },
    [keypair],
  );
  return {
    keypair,
    publicKey: keypair ? keypair.publicKey() : null,
    address: keypair ? keypair.address() : null,
    isLoading: madeFor !== seed || loading || !loaded,
    error: state.error,
    sign,
  };
}

export interface KeypairValue {
  keypair: WasmKeypair | null;
  address: string | null;
  generate(): void;
  clear(): void;
}

export function useKeypair(): KeypairValue {
  const [state, setState] = useState<{ keypair: WasmKeypair | null; address: string | null }>({
    keypair: null,
    address: null,
  });
  const current = useRef<WasmKeypair | null>(null);
  useEffect(() => () => current.current?.free(), []);

  const generate = useCallback(() => {
    if (!isWasmLoaded()) {
      console.error('[useKeypair] WASM not loaded');
      return;
    }
    const wasm = getWasm();
    current.current?.free();
    const keypair = new wasm.WasmKeypair();
    current.current = keypair;
    setState({ keypair, address: wasm.encode_address(keypair.publicKey()) });
  }, []);
  const clear = useCallback(() => {
    current.current?.free();
    current.current = null;
    setState({ keypair: null, address: null });
  }, []);
  return { ...state, generate, clear };
}
