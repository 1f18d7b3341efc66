// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

import { hostInvoke, NO_BRIDGE_TEXT, shellInvoke, typedInvoke, type ShellCommands } from './invoke';

afterEach(() => {
  delete window.__WEBFRAME__;
});

describe('invoke', () => {
  it('sends the name and the arguments, an empty object when left out, and resolves with the result', async () => {
    const raw = vi.fn(async (name: string) => (name === 'get_network' ? 'testnet' : null));
    window.__WEBFRAME__ = { invoke: raw };
    await expect(hostInvoke('get_network')).resolves.toBe('testnet');
    await expect(shellInvoke('request_navigate', { app: 'forum', path: '/t/1' })).resolves.toBeNull();
    expect(raw.mock.calls).toEqual([
      ['get_network', {}],
      ['request_navigate', { app: 'forum', path: '/t/1' }],
    ]);
  });

  it('rejects with the native error text unchanged, also when the call throws', async () => {
    window.__WEBFRAME__ = { invoke: () => Promise.reject('command start_node missing required key password') };
    await expect(hostInvoke('start_node', { password: '' })).rejects.toBe(
      'command start_node missing required key password',
    );
    const throwing = typedInvoke<ShellCommands>(() => {
      throw 'Command nope not found';
    });
    await expect(throwing('poll_route')).rejects.toBe('Command nope not found');
  });

  it('fails every call with one text while the page has no bridge, and finds one injected later', async () => {
    await expect(hostInvoke('check_identity')).rejects.toBe(NO_BRIDGE_TEXT);
    await expect(shellInvoke('get_rpc_config')).rejects.toBe(NO_BRIDGE_TEXT);
    window.__WEBFRAME__ = { invoke: async () => 'key' };
    await expect(shellInvoke('storage_protection_key')).resolves.toBe('key');
  });
});
