// Each client's named identity hook. They are thin: the signer, the stored
// key pair, the node identity and the identity mode do the work; what
// differs per client is which of them it reads and the shape it presents.
import { createContext, useCallback, useContext, useMemo, type ReactNode } from 'react';

import { readHexBytes } from '../lib/encoding';
import { useIdentityMode, type IdentityMode } from '../lib/identityMode';
import type { ParentConfigStore } from '../lib/parentConfig';
import { NodeIdentityProvider, useNodeIdentity } from '../providers/NodeIdentityProvider';
import type { WasmKeypair } from '../wasm';
import { IDENTITY_SIGNER_CLIENT_OPTIONS, useIdentitySigner, type IdentitySigner } from './useIdentitySigner';
import { useSignerAsRemoteSigner } from './useRemoteSigner';

/** The feed's signer: node or the stored key pair. */
export function useFeedIdentity(parentConfigStore?: ParentConfigStore): IdentitySigner {
  return useIdentitySigner({ ...IDENTITY_SIGNER_CLIENT_OPTIONS.feed, parentConfigStore });
}

/** The wiki's signer: node, or a key pair made from the stored seed for each signature. */
export function useWikiIdentity(parentConfigStore?: ParentConfigStore): IdentitySigner {
  return useIdentitySigner({ ...IDENTITY_SIGNER_CLIENT_OPTIONS.wiki, parentConfigStore });
}

export interface SearchIdentity {
  mode: IdentityMode;
  isNodeMode: boolean;
  /** Node mode only. */
  nodeAddress: string | null;
  /** Node mode only. */
  nodeDisplayName: string | null;
}

/** The search client does not sign; it needs the node's address to keep its lists per identity. */
export function useSearchIdentity(parentConfigStore?: ParentConfigStore): SearchIdentity {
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

export interface ChatIdentity {
  /** 64 lower-case hex digits. */
  publicKey: string;
  address: string;
  /** Node mode only. */
  displayName?: string;
}

export interface ChatIdentityValue {
  mode: IdentityMode;
  identity: ChatIdentity | null;
  hasIdentity: boolean;
  isLoading: boolean;
  /** The author key of the chat's proofs of work. */
  publicKeyBytes: Uint8Array | null;
  sign(message: Uint8Array): Promise<Uint8Array | null>;
}

const ChatIdentityContext = createContext<ChatIdentityValue | null>(null);

function ChatIdentityValueProvider({
  parentConfigStore,
  children,
}: {
  parentConfigStore?: ParentConfigStore;
  children?: ReactNode;
}): ReactNode {
  const signer = useIdentitySigner({ ...IDENTITY_SIGNER_CLIENT_OPTIONS.chat, parentConfigStore });
  // Marks the identity ready for the chat's data hooks; the chat's
  // transport never applies the signer to its requests.
  useSignerAsRemoteSigner(signer);
  const { mode, publicKey, address, displayName, hasIdentity, loading, publicKeyBytes, sign } = signer;
  const value = useMemo<ChatIdentityValue>(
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
  return <ChatIdentityContext.Provider value={value}>{children}</ChatIdentityContext.Provider>;
}

export interface ChatIdentityProviderProps {
  parentConfigStore?: ParentConfigStore;
  children?: ReactNode;
}

/** The chat asks the node for its identity only in node mode. Mount inside `RpcProvider`. */
export function ChatIdentityProvider({ parentConfigStore, children }: ChatIdentityProviderProps): ReactNode {
  const { mode } = useIdentityMode(parentConfigStore);
  return (
    <NodeIdentityProvider enabled={mode === 'node'} failureText="Failed to fetch node identity">
      <ChatIdentityValueProvider parentConfigStore={parentConfigStore}>{children}</ChatIdentityValueProvider>
    </NodeIdentityProvider>
  );
}

export function useChatIdentity(): ChatIdentityValue {
  const value = useContext(ChatIdentityContext);
  if (!value) throw new Error('useChatIdentity must be used within a ChatIdentityProvider');
  return value;
}

const FORUM_SYNC_SIGN_ERROR = 'Use the async sign() from useStoredKeypair result instead of keypair.sign()';
const FORUM_SEED_ERROR =
  'Seed is not available - identity private key is managed by the node. Private spaces require node-side key derivation (not yet implemented).';

/**
 * Stands in for a key pair where the forum's code expects one: the node's
 * key and address, but the private key stays in the node, so nothing here
 * can sign or hand out a seed.
 */
function nodeBackedKeypair(publicKey: Uint8Array, address: string): WasmKeypair {
  return {
    publicKey: () => publicKey.slice(),
    address: () => address,
    sign: () => {
      throw new Error(FORUM_SYNC_SIGN_ERROR);
    },
    seed: () => {
      throw new Error(FORUM_SEED_ERROR);
    },
    free: () => {},
  };
}

export interface ForumKeypairValue {
  keypair: WasmKeypair | null;
  publicKey: Uint8Array | null;
  address: string | null;
  isLoading: boolean;
  error: string | null;
  /** Signs through the node; null when that is not possible. */
  sign(message: Uint8Array): Promise<Uint8Array | null>;
}

/** The forum's key pair: the node identity's, signing with sign_message. */
export function useForumKeypair(): ForumKeypairValue {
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

export interface ForumSign {
  sign(message: Uint8Array): Promise<Uint8Array | null>;
  canSign: boolean;
  signSource: SignSource;
}

/** The forum's signer: whichever way it goes, the node makes the signature. */
export function useSign(): ForumSign {
  const node = useNodeIdentity();
  const stored = useForumKeypair();
  const signSource: SignSource = stored.keypair ? 'stored' : node.identity ? 'node' : 'none';
  const storedSign = stored.sign;
  const nodeSign = node.sign;
  const sign = useCallback(
    (message: Uint8Array) => (signSource === 'stored' ? storedSign(message) : nodeSign(message)),
    [signSource, storedSign, nodeSign],
  );
  return useMemo(() => ({ sign, canSign: !!node.identity, signSource }), [sign, node.identity, signSource]);
}
