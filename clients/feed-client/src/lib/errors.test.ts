// @vitest-environment node
import { RpcError } from 'korvalent-frontend';
import { describe, expect, it } from 'vitest';

import { humanizeRpcError } from './errors';

const NODE = "Couldn't reach your Korvalent node — check that it's running and try again.";
const GONE = 'This content is no longer available on your node.';

describe('humanizeRpcError', () => {
  it.each([
    ['an HTTP 401 of the transport', new Error('HTTP 401: Unauthorized - {"error":"no"}'), NODE],
    ['an invalid cookie', new Error('RPC Error -32002: Invalid cookie'), NODE],
    ['a status in the fields', new RpcError('refused', { kind: 'http', status: 401 }), NODE],
    ['a code in the fields', new RpcError('refused', { kind: 'node', code: -32004 }), GONE],
    ['a lock-out', new Error('RPC Error -32017: locked out for 30 s'), 'Too many requests to your node. Give it a moment, then retry.'],
    ['a fetch that did not reach the node', new TypeError('Failed to fetch'), "Can't connect to your Korvalent node. Is it running?"],
    ['a time-out', 'Request timeout after 30000 ms', "Can't connect to your Korvalent node. Is it running?"],
    ['a missing content by its code', new Error('RPC Error -32004: gone'), GONE],
    ['a missing content by its text', new Error('Content not found'), GONE],
    ['a 500 with the JSON answer', new Error('HTTP 500: Internal Server Error - {"jsonrpc":"2.0","error":{}}'), 'HTTP 500: Internal Server Error'],
    ['an empty text', new Error(''), 'Something went wrong talking to your node.'],
    ['a port number that only contains 401', new Error('RPC Error -32000: bad port 14015'), 'RPC Error -32000: bad port 14015'],
  ])('%s', (_, error, text) => {
    expect(humanizeRpcError(error)).toBe(text);
  });
});
