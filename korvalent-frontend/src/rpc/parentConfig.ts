// The node configuration that the shell page sends its frame in
// "KORVALENT_RPC_CONFIG": one current value per store and its subscribers.
// Only the store's own message listener fills it, and only from an allowed
// parent origin.
import { useSyncExternalStore } from 'react';

import { isAllowedParentOrigin, isEmbedded, parentTargetOrigin } from '../shared/embedding';

export interface ParentRpcConfig {
  rpcEndpoint: string;
  /** A complete Authorization header value. */
  rpcAuth: string;
  nodeAddress?: string;
  nodeDisplayName?: string;
}

export const RPC_CONFIG_MESSAGE = 'KORVALENT_RPC_CONFIG';

/**
 * What a store keeps of the node fields: 'drop' (none), 'texts' (only when
 * they are texts; the default), 'as-received' (whatever was sent).
 */
export type NodeFieldPolicy = 'drop' | 'texts' | 'as-received';

export interface ParentConfigStoreOptions {
  /** The client's ALLOWED_PARENT_ORIGINS (default its own origin). */
  allowedParentOrigins?: readonly string[];
  nodeFields?: NodeFieldPolicy;
}

export interface ParentConfigStore {
  get(): ParentRpcConfig | null;
  /** Calls the listener after every accepted message; returns the unsubscribe. */
  subscribe(listener: () => void): () => void;
  /**
   * Asks the shell page to send its configuration again (the node may have
   * restarted with a new credential); resolves with the next accepted one,
   * or null when none came within CONFIG_REQUEST_WAIT_MS or there is no
   * shell page to ask.
   */
  request?(): Promise<ParentRpcConfig | null>;
  /** Removes the window listener (tests, a client torn down). */
  dispose(): void;
}

export const CONFIG_REQUEST_WAIT_MS = 10_000;

function configFrom(data: Record<string, unknown>, policy: NodeFieldPolicy): ParentRpcConfig | null {
  // The endpoint and credential become a request's URL and header: nothing
  // but texts is taken.
  if (typeof data.rpcEndpoint !== 'string' || typeof data.rpcAuth !== 'string') return null;
  const config: ParentRpcConfig = { rpcEndpoint: data.rpcEndpoint, rpcAuth: data.rpcAuth };
  if (policy === 'drop') return config;
  for (const field of ['nodeAddress', 'nodeDisplayName'] as const) {
    const value = data[field];
    if (policy === 'texts' ? typeof value === 'string' : value !== undefined) {
      (config as unknown as Record<string, unknown>)[field] = value;
    }
  }
  return config;
}

export function createParentConfigStore(options: ParentConfigStoreOptions = {}): ParentConfigStore {
  const policy = options.nodeFields ?? 'texts';
  let current: ParentRpcConfig | null = null;
  const listeners = new Set<() => void>();

  const onMessage = (event: MessageEvent): void => {
    if (!isAllowedParentOrigin(event.origin, options.allowedParentOrigins)) return;
    const data = event.data as unknown;
    if (!data || typeof data !== 'object') return;
    const record = data as Record<string, unknown>;
    if (record.type !== RPC_CONFIG_MESSAGE) return;
    const config = configFrom(record, policy);
    if (!config) return;
    current = config;
    for (const listener of [...listeners]) listener();
  };
  if (typeof window !== 'undefined') window.addEventListener('message', onMessage);

  const subscribe = (listener: () => void): (() => void) => {
    listeners.add(listener);
    return () => listeners.delete(listener);
  };

  // One question at a time: calls that are refused together share the answer.
  let asking: Promise<ParentRpcConfig | null> | null = null;
  const request = (): Promise<ParentRpcConfig | null> => {
    if (asking) return asking;
    if (typeof window === 'undefined' || !isEmbedded()) return Promise.resolve(null);
    asking = new Promise<ParentRpcConfig | null>((resolve) => {
      const done = (config: ParentRpcConfig | null): void => {
        clearTimeout(timer);
        unsubscribe();
        asking = null;
        resolve(config);
      };
      const timer = setTimeout(() => done(null), CONFIG_REQUEST_WAIT_MS);
      const unsubscribe = subscribe(() => done(current));
      // A configuration message without the fields is the question.
      window.parent.postMessage({ type: RPC_CONFIG_MESSAGE }, parentTargetOrigin(options.allowedParentOrigins));
    });
    return asking;
  };

  return {
    get: () => current,
    subscribe,
    request,
    dispose() {
      if (typeof window !== 'undefined') window.removeEventListener('message', onMessage);
      listeners.clear();
    },
  };
}

const SHARED_STORE = Symbol.for('korvalent.parentConfigStore');

/**
 * The package's page-global store (node fields kept when they are texts),
 * the default of every hook here. It listens from the moment this module
 * loads (below). A client with other options creates its own store when its
 * entry module loads.
 */
export function getSharedParentConfigStore(): ParentConfigStore {
  const holder = globalThis as unknown as Record<symbol, ParentConfigStore | undefined>;
  let store = holder[SHARED_STORE];
  if (!store) {
    store = createParentConfigStore();
    holder[SHARED_STORE] = store;
  }
  return store;
}

// The shell page posts the configuration at the frame's load event, before
// anything here renders (the WebAssembly core loads first); after a reload
// of the frame that post is the only one. So the listener is in place as
// soon as the module is evaluated, not when the first component asks.
if (typeof window !== 'undefined') getSharedParentConfigStore();

/** The current configuration, read synchronously. */
export function getParentConfig(store: ParentConfigStore = getSharedParentConfigStore()): ParentRpcConfig | null {
  return store.get();
}

/** The current configuration; re-renders on every accepted message. */
export function useParentRpcConfig(store: ParentConfigStore = getSharedParentConfigStore()): ParentRpcConfig | null {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}

/** True when the client's window is not the top window (or that cannot be told). */
export function isInIframe(): boolean {
  return isEmbedded();
}
