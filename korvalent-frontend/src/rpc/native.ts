// The host's commands, reachable only when the client is the top document of
// a native window: the web-view layer injects window.__WEBFRAME__ into the
// top frame alone, so a framed client never sees it.
// The global itself is declared by the bridge's page side.
import type { RawInvoke } from '@korvalent/webframe-bridge';

import { utf8FromBase64 } from '../shared/encoding';

export interface WebframeBridge {
  invoke: RawInvoke;
}

export interface BasicCredentials {
  username: string;
  password: string;
}

/** The host commands a client may try; a shell window offers none of them. */
export type HostCommand = 'get_rpc_auth' | 'get_node_status' | 'stop_node';

export function isInNativeWindow(): boolean {
  try {
    return typeof window !== 'undefined' && typeof window.__WEBFRAME__?.invoke === 'function';
  } catch {
    return false;
  }
}

/**
 * Calls a host command (no arguments). Rejects outside a native window and
 * with the host's error text when the command fails.
 */
export function invokeHostCommand<T = unknown>(name: HostCommand): Promise<T> {
  const bridge = isInNativeWindow() ? window.__WEBFRAME__ : undefined;
  if (!bridge) return Promise.reject(new Error(`${name} is not available outside a native window`));
  try {
    return bridge.invoke(name, {}) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Splits a "Basic ..." value into its user name and password, or null. */
export function parseBasicAuthorization(value: unknown): BasicCredentials | null {
  if (typeof value !== 'string' || !value.startsWith('Basic ')) return null;
  let decoded: string;
  try {
    decoded = utf8FromBase64(value.slice('Basic '.length));
  } catch {
    return null;
  }
  const colon = decoded.indexOf(':');
  if (colon <= 0) return null;
  return { username: decoded.slice(0, colon), password: decoded.slice(colon + 1) };
}

/** The node credentials that the host hands out, or null. */
export async function getNativeRpcAuth(): Promise<BasicCredentials | null> {
  if (!isInNativeWindow()) return null;
  try {
    const value = await invokeHostCommand('get_rpc_auth');
    const credentials = parseBasicAuthorization(value);
    // The value itself is the credential: say only that it was unusable.
    if (!credentials) console.error('get_rpc_auth returned no usable Basic credentials');
    return credentials;
  } catch (error) {
    console.error('Failed to get RPC credentials from the host:', error);
    return null;
  }
}
