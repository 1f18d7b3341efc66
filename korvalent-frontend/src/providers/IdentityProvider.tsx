// The browser identity for the components of a client: read once from
// "korvalent-identity" when mounted, written and cleared through the store
// so that the seed reaches storage only protected.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { ClientProfileContext } from '../client/profile';
import { DEFAULT_IDENTITY_SOURCE } from './identitySourceOptions';
import { useIdentityMode, type IdentityMode } from '../identity/identityMode';
import { clearDecryptedMediaCache } from '../media/mediaCache';
import type { ParentConfigStore } from '../rpc/parentConfig';
import { useNodeIdentity, type NodeIdentity } from './NodeIdentityProvider';
import {
  clearStoredIdentity,
  describeIdentity,
  hasValidIdentity,
  loadStoredIdentity,
  LockedIdentityError,
  saveStoredIdentity,
  type IdentityStoreOptions,
  type LockedIdentity,
  type StoredIdentity,
} from '../identity/identityStore';
import { errorMessage } from '../rpc/rpcErrors';

export * from './identitySourceOptions';

export interface IdentityContextValue {
  identity: StoredIdentity | null;
  /** True until storage has been read. */
  isLoading: boolean;
  hasValidIdentity: boolean;
  /** Resolves once written (true), or false when it failed and the identity stayed as it was. */
  setIdentity(identity: StoredIdentity): Promise<boolean>;
  clearIdentity(): void;
  /**
   * A stored identity whose seed this device's key cannot decrypt: kept as
   * it is, never counted as no identity; only clearIdentity (the user's
   * explicit choice) removes it.
   */
  lockedIdentity?: LockedIdentity | null;
  /** The feed's and forum's contexts say which identity they present. */
  mode?: IdentityMode;
}

/** The console prefixes of the provider and of the stand-alone hook. */
interface Messages {
  load: string;
  save: string;
  clear: string;
}
const PROVIDER_MESSAGES: Messages = {
  load: '[Identity] Failed to load:',
  save: '[Identity] Failed to save:',
  clear: '[Identity] Failed to clear:',
};
const HOOK_MESSAGES: Messages = {
  load: 'Failed to load identity:',
  save: 'Failed to save identity:',
  clear: 'Failed to clear identity:',
};

function reason(error: unknown): string {
  return errorMessage(error, String(error));
}

function useIdentityState(messages: Messages, options: IdentityStoreOptions | undefined) {
  const opts = useRef(options).current;
  const [identity, setState] = useState<StoredIdentity | null>(null);
  const [lockedIdentity, setLocked] = useState<LockedIdentity | null>(null);
  const [isLoading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    loadStoredIdentity(opts)
      .then(
        (found) => live && setState(found),
        (error: unknown) => {
          console.error(messages.load, reason(error));
          if (live && error instanceof LockedIdentityError) setLocked(error.identity);
        },
      )
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [messages, opts]);

  const setIdentity = useCallback(
    async (next: StoredIdentity) => {
      try {
        await saveStoredIdentity(next, opts);
        setState(next);
        setLocked(null);
        return true;
      } catch (error) {
        console.error(messages.save, describeIdentity(next), reason(error));
        return false;
      }
    },
    [messages, opts],
  );
  const clearIdentity = useCallback(() => {
    try {
      clearStoredIdentity(opts);
      setState(null);
      setLocked(null);
    } catch (error) {
      console.error(messages.clear, reason(error));
    }
  }, [messages, opts]);

  return { identity, lockedIdentity, isLoading, setIdentity, clearIdentity };
}

const IdentityContext = createContext<IdentityContextValue | null>(null);

export interface IdentityProviderProps {
  storeOptions?: IdentityStoreOptions;
  /** The identity mode follows this store (default the package's). */
  parentConfigStore?: ParentConfigStore;
  children?: ReactNode;
}

/** The node identity in the record's shape: no seed, never stored. */
function nodeRecord(identity: NodeIdentity, createdAt: number): StoredIdentity {
  return { address: identity.address, publicKey: identity.publicKey, seed: '', createdAt };
}

/**
 * When the identity shown changes or is removed, the images decrypted
 * under the one before are let go (and their memory with them); the first
 * identity to arrive changes nothing.
 */
function useForgetDecryptedOnChange(address: string | null): void {
  const previous = useRef(address);
  useEffect(() => {
    if (previous.current !== null && previous.current !== address) clearDecryptedMediaCache();
    previous.current = address;
  }, [address]);
}

export function IdentityProvider({ storeOptions, parentConfigStore, children }: IdentityProviderProps): ReactNode {
  const state = useIdentityState(PROVIDER_MESSAGES, storeOptions);
  const node = useNodeIdentity();
  const modeState = useIdentityMode(parentConfigStore);
  const options = useContext(ClientProfileContext)?.identitySource ?? DEFAULT_IDENTITY_SOURCE;
  const mode: IdentityMode = options.presentsNode === 'always' ? 'node' : modeState.mode;
  const presentsNode = options.presentsNode === 'always' || (options.presentsNode === 'inNodeMode' && mode === 'node');
  const nodeIdentity = node.identity;

  const value = useMemo<IdentityContextValue>(() => {
    if (!presentsNode) {
      const browser = { ...state, hasValidIdentity: hasValidIdentity(state.identity) };
      return options.storedCarriesMode ? { ...browser, mode } : browser;
    }
    const identity = nodeIdentity ? nodeRecord(nodeIdentity, options.datesNodeRecord ? Math.floor(Date.now() / 1000) : 0) : null;
    const refuse = options.warnsOnChange
      ? () => console.warn('[Identity] The forum identity is managed by the node')
      : () => {};
    return {
      identity,
      isLoading: node.isLoading && !identity,
      hasValidIdentity: options.validNeedsKey ? !!identity?.publicKey : !!identity,
      setIdentity: async () => {
        refuse();
        return false;
      },
      clearIdentity: refuse,
      lockedIdentity: null,
      mode,
    };
  }, [presentsNode, options, mode, state.identity, state.lockedIdentity, state.isLoading, state.setIdentity, state.clearIdentity, nodeIdentity, node.isLoading]); // eslint-disable-line react-hooks/exhaustive-deps
  useForgetDecryptedOnChange(value.identity?.address ?? null);
  return <IdentityContext.Provider value={value}>{children}</IdentityContext.Provider>;
}

export function useIdentityContext(): IdentityContextValue {
  const value = useContext(IdentityContext);
  if (!value) throw new Error('useIdentityContext must be used within IdentityProvider');
  return value;
}

/** The context when a provider is mounted, else null. */
export function useOptionalIdentityContext(): IdentityContextValue | null {
  return useContext(IdentityContext);
}

/** The same operations with the hook's own state, read when it mounts. */
export function useStoredIdentity(options?: IdentityStoreOptions): Omit<IdentityContextValue, 'hasValidIdentity'> {
  return useIdentityState(HOOK_MESSAGES, options);
}
