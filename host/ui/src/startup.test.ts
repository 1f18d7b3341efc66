import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installErrorHooks, logStartup, startRecord } from './startup';

type Call = { name: string; args: Record<string, unknown> };
let calls: Call[];
let fail: boolean;

beforeEach(() => {
  calls = [];
  fail = false;
  window.__WEBFRAME__ = {
    invoke: (name, args) => {
      calls.push({ name, args });
      return fail ? Promise.reject('Failed to open log file: denied') : Promise.resolve(null);
    },
  };
});

afterEach(() => {
  delete window.__WEBFRAME__;
  vi.restoreAllMocks();
});

describe('start-up line', () => {
  it('logs the start record with its keys in order', () => {
    logStartup();
    expect(calls).toHaveLength(1);
    const { args } = calls[0];
    expect(args.client).toBe('desktop-app');
    expect(args.level).toBe('info');
    const message = String(args.message);
    const prefix = '===== DESKTOP APP STARTED ===== ';
    expect(message.startsWith(prefix)).toBe(true);
    const record = JSON.parse(message.slice(prefix.length));
    expect(Object.keys(record)).toEqual([
      'timestamp',
      'href',
      'origin',
      'pathname',
      'userAgent',
      'platform',
      'isDevMode',
      'mode',
      'baseUrl',
    ]);
    expect(record).toMatchObject({ isDevMode: false, mode: 'production', baseUrl: '/' });
    expect(record.href).toBe(window.location.href);
  });

  it('formats the timestamp as ISO 8601 UTC with milliseconds', () => {
    expect(startRecord(new Date(Date.UTC(2025, 0, 31, 14, 5, 9, 7))).timestamp).toBe(
      '2025-01-31T14:05:09.007Z',
    );
  });

  it('reports a failed start-up line on the console', async () => {
    fail = true;
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    logStartup();
    await vi.waitFor(() => expect(consoleError).toHaveBeenCalled());
    expect(consoleError.mock.calls[0]).toEqual([
      'CRITICAL: Cannot write logs!',
      'Failed to open log file: denied',
    ]);
  });
});

describe('error hooks', () => {
  const target = new EventTarget() as unknown as Window;
  installErrorHooks(target);

  it('logs an uncaught error with its place and stack', () => {
    const error = new Error('boom');
    error.stack = 'Error: boom\n    at f (app.js:1:2)';
    target.dispatchEvent(
      new ErrorEvent('error', { message: 'Uncaught Error: boom', filename: 'korvalent-app://localhost/assets/a.js', lineno: 3, colno: 14, error }),
    );
    expect(calls.map((c) => c.args)).toEqual([
      {
        client: 'desktop-app',
        level: 'error',
        message:
          'UNCAUGHT ERROR: Uncaught Error: boom at korvalent-app://localhost/assets/a.js:3:14 - Error: boom\n    at f (app.js:1:2)',
      },
    ]);
  });

  it('writes "no stack" when there is no error object', () => {
    target.dispatchEvent(new ErrorEvent('error', { message: 'Script error.', filename: '', lineno: 0, colno: 0 }));
    expect(calls[0].args.message).toBe('UNCAUGHT ERROR: Script error. at :0:0 - no stack');
  });

  it('logs an unhandled rejection with its reason as text', () => {
    const event = new Event('unhandledrejection') as Event & { reason: unknown };
    event.reason = new Error('lost');
    target.dispatchEvent(event);
    expect(calls[0].args).toMatchObject({ level: 'error', message: 'UNHANDLED REJECTION: Error: lost' });
  });
});
