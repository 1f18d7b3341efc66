// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { installGlobalErrorLogging, mountClient } from './bootstrap';
import type { Logger } from '../shared/logger';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function fakeLogger() {
  const entries: unknown[][] = [];
  const log = (level: string) => (...args: unknown[]) => entries.push([level, ...args]);
  const logger: Logger = {
    debug: log('debug'),
    info: log('info'),
    warn: log('warn'),
    error: log('error'),
    log: (level, ...args) => entries.push([level, ...args]),
  };
  return { logger, entries };
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('mountClient', () => {
  it('fails without a root element, the forum logging it first', () => {
    const { logger, entries } = fakeLogger();
    expect(() => mountClient(<p />, { logger })).toThrow(new Error('Root element not found'));
    expect(entries).toEqual([['error', 'CRITICAL: Root element not found!']]);
    expect(() => mountClient(<p />)).toThrow('Root element not found');
  });

  it('renders into "root" and logs the start record', () => {
    document.body.innerHTML = '<div id="root"></div>';
    const { logger, entries } = fakeLogger();
    let root: ReturnType<typeof mountClient> | undefined;
    act(() => {
      root = mountClient(<p>hello</p>, { logger, startBanner: '===== FORUM CLIENT STARTED =====' });
    });
    expect(document.getElementById('root')!.textContent).toBe('hello');
    const line = entries[0]![1] as string;
    expect(line.startsWith('===== FORUM CLIENT STARTED ===== {')).toBe(true);
    const record = JSON.parse(line.slice('===== FORUM CLIENT STARTED ===== '.length));
    expect(record).toMatchObject({ isIframe: false, parentOrigin: 'top-level', pathname: '/' });
    expect(Object.keys(record)).toEqual(['timestamp', 'href', 'origin', 'pathname', 'isIframe', 'parentOrigin', 'userAgent', 'platform']);
    act(() => root!.unmount());
  });
});

describe('installGlobalErrorLogging', () => {
  it('logs uncaught errors and unhandled rejections', () => {
    const { logger, entries } = fakeLogger();
    const remove = installGlobalErrorLogging(logger);
    const err = new Error('x');
    window.dispatchEvent(new ErrorEvent('error', { message: 'x', filename: 'app.js', lineno: 3, colno: 7, error: err }));
    const rejection = new Event('unhandledrejection') as Event & { reason?: unknown };
    rejection.reason = 'why';
    window.dispatchEvent(rejection);
    remove();
    window.dispatchEvent(new ErrorEvent('error', { message: 'after' }));
    expect(entries).toEqual([
      ['error', 'UNCAUGHT ERROR: x at app.js:3:7', err],
      ['error', 'UNHANDLED REJECTION:', 'why'],
    ]);
  });
});
