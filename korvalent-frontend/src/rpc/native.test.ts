// @vitest-environment jsdom
// The host's command bridge is injected by the native web view, which cannot
// run here; a stand-in object with the same shape takes its place.
import { afterEach, describe, expect, it, vi } from 'vitest';

import { getNativeRpcAuth, invokeHostCommand, isInNativeWindow } from './native';
import { getLocalConfigWithAuth } from './rpc';

function installBridge(invoke: (name: string, args?: unknown) => Promise<unknown>) {
  const spy = vi.fn(invoke);
  Object.defineProperty(window, '__WEBFRAME__', { value: { invoke: spy }, configurable: true });
  return spy;
}

afterEach(() => {
  delete (window as { __WEBFRAME__?: unknown }).__WEBFRAME__;
  vi.restoreAllMocks();
});

const b64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');

describe('getNativeRpcAuth', () => {
  it('is null outside a native window without calling anything', async () => {
    expect(isInNativeWindow()).toBe(false);
    expect(await getNativeRpcAuth()).toBeNull();
    expect((await getLocalConfigWithAuth()).auth).toBeUndefined();
  });

  it('splits the host credential at its first colon', async () => {
    const invoke = installBridge(async () => `Basic ${b64('__cookie__:a:b:c')}`);
    expect(isInNativeWindow()).toBe(true);
    expect(await getNativeRpcAuth()).toEqual({ username: '__cookie__', password: 'a:b:c' });
    expect(invoke).toHaveBeenCalledWith('get_rpc_auth', {});
    expect(await getLocalConfigWithAuth('regtest')).toEqual({
      endpoint: 'http://127.0.0.1:29736',
      timeout: 30_000,
      auth: { username: '__cookie__', password: 'a:b:c' },
    });
  });

  it.each([
    ['a value without "Basic "', async () => `Bearer ${b64('u:p')}`],
    ['a colon first', async () => `Basic ${b64(':secretpw')}`],
    ['no colon', async () => `Basic ${b64('secretpw')}`],
    ['broken base64', async () => 'Basic %%%secretpw'],
    ['a non-text result', async () => ({ auth: 'x' })],
    ['a failing command', async () => Promise.reject('Cookie file not found - node may not be running')],
  ])('is null for %s, and the console never sees the credential', async (_n, reply) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    installBridge(reply);
    expect(await getNativeRpcAuth()).toBeNull();
    expect(errors).toHaveBeenCalled();
    expect(JSON.stringify(errors.mock.calls)).not.toMatch(/secretpw|c2VjcmV0cHc/);
  });
});

describe('invokeHostCommand', () => {
  it('calls the bridge with no arguments, and refuses outside a native window', async () => {
    await expect(invokeHostCommand('get_node_status')).rejects.toThrow('get_node_status is not available outside a native window');
    const status = { running: true, rpc_port: 29736, peer_count: 0, network: 'regtest' };
    const invoke = installBridge(async (name) => (name === 'get_node_status' ? status : Promise.reject('Failed to stop node: gone')));
    await expect(invokeHostCommand('get_node_status')).resolves.toEqual(status);
    await expect(invokeHostCommand('stop_node')).rejects.toBe('Failed to stop node: gone');
    expect(invoke.mock.calls).toEqual([['get_node_status', {}], ['stop_node', {}]]);
  });
});
