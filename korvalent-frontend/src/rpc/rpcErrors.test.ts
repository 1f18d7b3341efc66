import { describe, expect, it } from 'vitest';

import { isAuthenticationError, isNetworkError, isTimeoutError, rpcErrorCode } from './rpcErrors';

describe('error codes from transport errors', () => {
  const body = '{"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"Stale request signature - x"}}';
  it.each([
    [new Error('RPC Error -32601: Method not found: x'), -32601, false],
    [new Error('RPC Error -32017: locked out'), -32017, false],
    [new Error(`HTTP 401: Unauthorized - ${body}`), -32002, true],
    [new Error('HTTP 401: Unauthorized'), null, true],
    [new Error('HTTP 500: Internal Server Error - <html>'), null, false],
    [new TypeError('Failed to fetch'), null, false],
    ['RPC Error -32001: Authentication required', -32001, true],
    [{ message: 'RPC Error -32001: no' }, null, false],
    // A hook's text around the transport's.
    [new Error(`Failed to load: HTTP 401: Unauthorized - ${body}`), -32002, true],
  ])('%s', (error, code, auth) => {
    expect(rpcErrorCode(error)).toBe(code);
    expect(isAuthenticationError(error)).toBe(auth);
  });
});

it('knows each engine\'s network failure text', () => {
  for (const text of ['Load failed', 'Failed to fetch', 'fetch failed']) expect(isNetworkError(new TypeError(text))).toBe(true);
  expect(isNetworkError(new Error('Failed to fetch'))).toBe(false);
  expect(isNetworkError(new TypeError("Cannot read properties of undefined (reading 'x')"))).toBe(false);
  expect(isNetworkError(new Error('HTTP 502: Bad Gateway'))).toBe(false);
});

it('knows a time-out by the abort of the fetch and by its text', () => {
  expect(isTimeoutError(new DOMException('This operation was aborted', 'AbortError'))).toBe(true);
  expect(isTimeoutError(new DOMException('signal timed out', 'TimeoutError'))).toBe(true);
  expect(isTimeoutError('The operation was aborted.')).toBe(true);
  expect(isTimeoutError(new Error('connect ETIMEDOUT 127.0.0.1:1'))).toBe(true);
  expect(isTimeoutError(new TypeError('Load failed'))).toBe(false);
});
