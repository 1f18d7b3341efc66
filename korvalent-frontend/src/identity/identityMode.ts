// Which identity a client acts as: the node's (the shell named its address),
// the browser's own, or not yet known (embedded, no configuration yet).
import { useSyncExternalStore } from 'react';

import { getSharedParentConfigStore, type ParentConfigStore, type ParentRpcConfig } from '../rpc/parentConfig';
import { isEmbedded } from '../shared/embedding';

export type IdentityMode = 'node' | 'browser' | 'pending';

export function selectIdentityMode(parentConfig: ParentRpcConfig | null, inIframe: boolean): IdentityMode {
  if (!inIframe) return 'browser';
  if (!parentConfig) return 'pending';
  return typeof parentConfig.nodeAddress === 'string' && parentConfig.nodeAddress.length > 0 ? 'node' : 'browser';
}

export interface IdentityModeState {
  mode: IdentityMode;
  /** Node mode only. */
  nodeAddress: string | null;
  /** Node mode only, when the shell gave a non-empty name. */
  nodeDisplayName: string | null;
}

const PENDING: IdentityModeState = { mode: 'pending', nodeAddress: null, nodeDisplayName: null };
const BROWSER: IdentityModeState = { mode: 'browser', nodeAddress: null, nodeDisplayName: null };

// Once a page has adopted the node identity it keeps it: the shell pushes
// its configuration repeatedly, and a push without the address (sent
// before the node's identity was known) must not move the client, halfway
// through its session, to a browser identity.
const adopted = new WeakMap<ParentConfigStore, IdentityModeState>();

/** The mode for the store's current configuration, latched to "node" once adopted. */
export function identityModeFor(store: ParentConfigStore, inIframe: boolean = isEmbedded()): IdentityModeState {
  const config = store.get();
  const mode = selectIdentityMode(config, inIframe);
  if (mode === 'node' && config) {
    const name = typeof config.nodeDisplayName === 'string' && config.nodeDisplayName ? config.nodeDisplayName : null;
    const previous = adopted.get(store);
    if (previous && previous.nodeAddress === config.nodeAddress && previous.nodeDisplayName === name) return previous;
    const state: IdentityModeState = { mode, nodeAddress: config.nodeAddress as string, nodeDisplayName: name };
    adopted.set(store, state);
    return state;
  }
  const latched = inIframe ? adopted.get(store) : undefined;
  if (latched) return latched;
  return mode === 'pending' ? PENDING : BROWSER;
}

export function useIdentityMode(store: ParentConfigStore = getSharedParentConfigStore()): IdentityModeState {
  const read = (): IdentityModeState => identityModeFor(store);
  return useSyncExternalStore(store.subscribe, read, read);
}

/** The search client's per-identity storage key. */
export function storageKeyFor(baseKey: string, nodeAddress?: string | null): string {
  return nodeAddress ? `${baseKey}:${nodeAddress}` : baseKey;
}
