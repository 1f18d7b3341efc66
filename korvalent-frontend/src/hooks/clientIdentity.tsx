// The identity hooks the clients act through. They are thin: the signer,
// the stored key pair, the node identity and the identity mode do the work;
// they differ in which of them they read and the shape they present.
import { createContext, useCallback, useContext, useMemo, type ReactNode } from 'react';

import { useClientProfile } from '../client/profile';

import { readHexBytes } from '../shared/encoding';
import { useIdentityMode, type IdentityMode } from '../identity/identityMode';
import type { ParentConfigStore } from '../rpc/parentConfig';
import { NodeIdentityProvider, useNodeIdentity } from '../providers/NodeIdentityProvider';
import type { WasmKeypair } from '../wasm';
import { useIdentitySigner, type IdentitySigner } from './useIdentitySigner';
import { useSignerAsRemoteSigner } from './useRemoteSigner';

/** The signer as the client's profile has it: the node's, or the browser identity's key as the profile says. */
export function useClientSigner(parentConfigStore?: ParentConfigStore): IdentitySigner {
  return useIdentitySigner({ ...useClientProfile().identitySigner, parentConfigStore });
}

export interface NodeModeIdentity {
  mode: IdentityMode;
  isNodeMode: boolean;
  /** Node mode only. */
  nodeAddress: string | null;
  /** Node mode only. */
  nodeDisplayName: string | null;
}

/** The identity mode with the node's address and name in node mode, for a client that keeps lists per identity without signing. */
export function useNodeModeIdentity(parentConfigStore?: ParentConfigStore): NodeModeIdentity {
  const { mode, nodeAddress, nodeDisplayName } = useIdentityMode(parentConfigStore);
  return useMemo(() => {
    const isNodeMode = mode === 'node';
    return {
      mode,
      isNodeMode,
      nodeAddress: isNodeMode ? nodeAddress : null,
      nodeDisplayName: isNodeMode ? nodeDisplayName : null,
    };
  }, [mode, nodeAddress, nodeDisplayName]);
}

export interface ActingIdentity {
  /** 64 lower-case hex digits. */
  publicKey: string;
  address: string;
  /** Node mode only. */
  displayName?: string;
}

export interface SignerIdentityValue {
  mode: IdentityMode;
  identity: ActingIdentity | null;
  hasIdentity: boolean;
  isLoading: boolean;
  /** The author key of proofs of work. */
  publicKeyBytes: Uint8Array | null;
  sign(message: Uint8Array): Promise<Uint8Array | null>;
}

const SignerIdentityContext = createContext<SignerIdentityValue | null>(null);

function SignerIdentityValueProvider({
  parentConfigStore,
  children,
}: {
  parentConfigStore?: ParentConfigStore;
  children?: ReactNode;
}): ReactNode {
  const signer = useClientSigner(parentConfigStore);
  // Marks the identity ready for the data hooks that wait on it; the
  // transport is not asked to apply the signer to its requests.
  useSignerAsRemoteSigner(signer);
  const { mode, publicKey, address, displayName, hasIdentity, loading, publicKeyBytes, sign } = signer;
  const value = useMemo<SignerIdentityValue>(
    () => ({
      mode,
      identity:
        hasIdentity && publicKey && address
          ? { publicKey, address, ...(displayName ? { displayName } : {}) }
          : null,
      hasIdentity,
      isLoading: loading,
      publicKeyBytes,
      sign,
    }),
    [mode, publicKey, address, displayName, hasIdentity, loading, publicKeyBytes, sign],
  );
  return <SignerIdentityContext.Provider value={value}>{children}</SignerIdentityContext.Provider>;
}

export interface SignerIdentityProviderProps {
  parentConfigStore?: ParentConfigStore;
  children?: ReactNode;
}

/**
 * The profile's signer held for the tree (`useSignerIdentity`) and
 * registered as the connection's remote signer; the node is asked for its
 * identity only in node mode. Mount inside `RpcProvider`.
 */
export function SignerIdentityProvider({ parentConfigStore, children }: SignerIdentityProviderProps): ReactNode {
  const { mode } = useIdentityMode(parentConfigStore);
  return (
    <NodeIdentityProvider enabled={mode === 'node'} failureText="Failed to fetch node identity">
      <SignerIdentityValueProvider parentConfigStore={parentConfigStore}>{children}</SignerIdentityValueProvider>
    </NodeIdentityProvider>
  );
}

export function useSignerIdentity(): SignerIdentityValue {
  const value = useContext(SignerIdentityContext);
  if (!value) throw new Error('useSignerIdentity must be used within a SignerIdentityProvider');
  return value;
}

const NODE_KEYPAIR_SYNC_SIGN_ERROR = 'Use the async sign() from useStoredKeypair result instead of keypair.sign()';
/** What asking a node-held identity for its seed throws: the private key stays in the node. */
export const NODE_HELD_SEED_ERROR =
  'Seed is not available - identity private key is managed by the node. Private spaces require node-side key derivation (not yet implemented).';

/**
 * Stands in for a key pair where code expects one: the node's
 * key and address, but the private key stays in the node, so nothing here
 * can sign or hand out a seed.
 */
function nodeBackedKeypair(publicKey: Uint8Array, address: string): WasmKeypair {
  return {
    publicKey: () => publicKey.slice(),
    address: () => address,
    sign: () => {
      throw new Error(NODE_KEYPAIR_SYNC_SIGN_ERROR);
    },
    seed: () => {
      throw new Error(NODE_HELD_SEED_ERROR);
    },
    free: () => {},
  };
}

export interface NodeKeypairValue {
  keypair: WasmKeypair | null;
  publicKey: Uint8Array | null;
  address: string | null;
  isLoading: boolean;
  error: string | null;
  /** Signs through the node; null when that is not possible. */
  sign(message: Uint8Array): Promise<Uint8Array | null>;
}

/** The node identity's key pair, signing with sign_message. */
export function useNodeKeypair(): NodeKeypairValue {
  const node = useNodeIdentity();
  const identity = node.identity;
  return useMemo(() => {
    const keyBytes = identity ? readHexBytes(identity.publicKey, 32) : null;
    const keypair = identity && keyBytes ? nodeBackedKeypair(keyBytes, identity.address) : null;
    return {
      keypair,
      publicKey: keyBytes,
      address: keypair ? identity!.address : null,
      isLoading: node.isLoading && !identity,
      error: identity ? null : node.error,
      sign: node.sign,
    };
  }, [identity, node.isLoading, node.error, node.sign]);
}

export type SignSource = 'stored' | 'node' | 'none';

export interface NodeSign {
  sign(message: Uint8Array): Promise<Uint8Array | null>;
  canSign: boolean;
  signSource: SignSource;
}

/** A signer through the node identity: whichever way it goes, the node makes the signature. */
export function useSign(): NodeSign {
  const node = useNodeIdentity();
  const stored = useNodeKeypair();
  const signSource: SignSource = stored.keypair ? 'stored' : node.identity ? 'node' : 'none';
  const storedSign = stored.sign;
  const nodeSign = node.sign;
  const sign = useCallback(
    (message: Uint8Array) => (signSource === 'stored' ? storedSign(message) : nodeSign(message)),
    [signSource, storedSign, nodeSign],
  );
  return useMemo(() => ({ sign, canSign: !!node.identity, signSource }), [sign, node.identity, signSource]);
}
