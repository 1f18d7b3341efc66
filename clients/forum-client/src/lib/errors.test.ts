// @vitest-environment node
import { RpcError } from 'korvalent-frontend';
import { describe, expect, it } from 'vitest';

import { parseError } from './errors';

const rpcBody = (code: number, message: string) => `{"jsonrpc":"2.0","error":{"code":${code},"message":"${message}"},"id":1}`;

describe('parseError', () => {
  it.each([
    // The transport's two forms of a node error.
    ['HTTP 401 with the node body', new Error(`HTTP 401: Unauthorized - ${rpcBody(-32001, 'Authentication required')}`),
      { message: 'Authentication required', action: 'Please create or import an identity to continue', isAuthError: true }],
    ['RPC Error -32001', new Error('RPC Error -32001: Identity required'),
      { message: 'Authentication required', action: 'Please create or import an identity to continue', isAuthError: true }],
    ['RPC Error -32005 is an auth error', 'RPC Error -32005: bad signature',
      { message: 'Invalid signature', action: 'Please try signing in again', isAuthError: true }],
    ['RPC Error -32601 is the missing feature, not missing content', new Error('RPC Error -32601: Method not found'),
      { message: 'Feature not available', action: 'This feature may not be supported by your node', isAuthError: false }],
    ['a code without a row keeps the node text', new Error('RPC Error -32099: Space is frozen'),
      { message: 'Space is frozen', action: undefined, isAuthError: false }],
    ['a body code without a row', `HTTP 500: Internal Server Error - ${rpcBody(-32010, 'Odd failure')}`,
      { message: 'Odd failure', action: undefined, isAuthError: false }],
    // The transport's error is read by its fields, whatever its text.
    ['a node code in the fields', new RpcError('refused', { kind: 'node', code: -32601, reason: 'x' }),
      { message: 'Feature not available', action: 'This feature may not be supported by your node', isAuthError: false }],
    ['a status in the fields', new RpcError('HTTP 500 timeout', { kind: 'http', status: 403 }), { message: 'Access denied', action: undefined, isAuthError: true }],
    // Statuses.
    ['HTTP 401 without body', new Error('HTTP 401: Unauthorized'),
      { message: 'Authentication required', action: 'Please create or import an identity', isAuthError: true }],
    ['HTTP 403', new Error('http 403'), { message: 'Access denied', action: undefined, isAuthError: true }],
    ['HTTP 418 has no row', new Error('HTTP 418: I am a teapot'), { message: 'Request failed (418)', action: undefined, isAuthError: false }],
    ['HTTP 502', 'HTTP 502 Bad Gateway', { message: 'Unable to reach node', action: undefined, isAuthError: false }],
    // Text rules, first match wins.
    ['fetch failure', new TypeError('Failed to fetch'),
      { message: 'Unable to connect to node', action: 'Please check that your node is running', isAuthError: false }],
    ["WebKit's fetch failure", new TypeError('Load failed'),
      { message: 'Unable to connect to node', action: 'Please check that your node is running', isAuthError: false }],
    ["WebKit's fetch failure kept as text by a hook", 'Load failed',
      { message: 'Unable to connect to node', action: 'Please check that your node is running', isAuthError: false }],
    ['timeout', new Error('Request timeout after 30000 ms'), { message: 'Request timed out', action: 'Please try again', isAuthError: false }],
    ['the transport aborting at its time limit', new DOMException('signal is aborted without reason', 'AbortError'),
      { message: 'Request timed out', action: 'Please try again', isAuthError: false }],
    ['a node error inside a longer text', new Error('Failed to load spaces: RPC Error -32002: not sponsored yet'),
      { message: 'Not sponsored', action: 'You need to be sponsored before you can create content', isAuthError: false }],
    ['not found', new Error('thread does not exist'),
      { message: 'Content not found', action: 'This content may have decayed or been removed', isAuthError: false }],
    ['sponsorship', new Error('author is not sponsored'),
      { message: 'Sponsorship required', action: 'Ask an existing member to sponsor your identity', isAuthError: false }],
    ['cleaned text', new Error('Failed to load: space index is corrupt'),
      { message: 'Space index is corrupt', action: 'Please try again', isAuthError: false }],
    ['empty text', new Error(''), { message: 'An unexpected error occurred', action: 'Please try again', isAuthError: false }],
    ['a value that is not an error', 42, { message: '42', action: 'Please try again', isAuthError: false }],
  ])('%s', (_name, input, expected) => {
    expect(parseError(input)).toEqual(expected);
  });
});
