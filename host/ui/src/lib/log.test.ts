import { hostInvoke as invoke, NO_BRIDGE_TEXT } from '@korvalent/webframe-bridge';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { log, logText } from './log';

type Call = { name: string; args: Record<string, unknown> };

let calls: Call[];
let answer: (name: string) => Promise<unknown>;

beforeEach(() => {
  calls = [];
  answer = () => Promise.resolve(null);
  window.__WEBFRAME__ = {
    invoke: (name, args) => {
      calls.push({ name, args });
      return answer(name);
    },
  };
});

afterEach(() => {
  delete window.__WEBFRAME__;
});

describe('logText', () => {
  it.each([
    ['absent', undefined, 'msg'],
    ['null', null, 'msg'],
    ['false', false, 'msg'],
    ['zero', 0, 'msg'],
    ['empty text', '', 'msg'],
    ['a host error text', 'Failed to read identity: denied', 'msg "Failed to read identity: denied"'],
    ['a number', 42, 'msg 42'],
    ['an object', { exists: true, address: null }, 'msg {"exists":true,"address":null}'],
    ['an Error', new TypeError('boom'), 'msg "TypeError: boom"'],
  ])('details %s', (_label, details, expected) => {
    expect(logText('msg', details)).toBe(expected);
  });

  it('renders details without a JSON text as plain text', () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(logText('m', cyclic)).toBe('m "[object Object]"');
    expect(logText('m', 10n)).toBe('m "10"');
  });
});

describe('invoke', () => {
  it('passes the name and an empty argument object by default', async () => {
    answer = () => Promise.resolve({ exists: false, address: null });
    await expect(invoke('check_identity')).resolves.toEqual({ exists: false, address: null });
    expect(calls).toEqual([{ name: 'check_identity', args: {} }]);
  });

  it('rejects with the command error text unchanged', async () => {
    answer = () => Promise.reject('Invalid identity file: too short');
    await expect(invoke('check_identity')).rejects.toBe('Invalid identity file: too short');
  });

  it('rejects when the page has no bridge', async () => {
    delete window.__WEBFRAME__;
    await expect(invoke('get_network')).rejects.toBe(NO_BRIDGE_TEXT);
  });
});

describe('log', () => {
  it('sends one write_client_log call under desktop-app and does not wait', () => {
    log('warn', 'Node start failed', 'Incorrect password. Please try again.');
    expect(calls).toEqual([
      {
        name: 'write_client_log',
        args: {
          client: 'desktop-app',
          level: 'warn',
          message: 'Node start failed "Incorrect password. Please try again."',
        },
      },
    ]);
  });

  it('drops a failed call without a trace', async () => {
    answer = () => Promise.reject('Failed to create data dir: Permission denied');
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const rejections: unknown[] = [];
    const onRejection = (reason: unknown) => rejections.push(reason);
    process.on('unhandledRejection', onRejection);
    log('info', 'x');
    await new Promise((r) => setTimeout(r, 10));
    process.off('unhandledRejection', onRejection);
    expect(rejections).toEqual([]);
    expect(consoleError).not.toHaveBeenCalled();
    consoleError.mockRestore();
  });
});
