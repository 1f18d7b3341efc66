import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { startFakeNode, type FakeNode } from '../testing/fake-node';
import { callJsonRpc, rpcErrorTexts } from './jsonRpc';
import { NODE_NOT_REACHED_TEXT } from './nodeReachability';
import { isMethodNotFoundError } from './rpc';
import { RpcError } from './rpcError';
import { errorMessage, errorWords, isAuthenticationError, isTimeoutError, rpcFailure } from './rpcErrors';

let node: FakeNode;

beforeAll(async () => {
  node = await startFakeNode();
});
afterAll(() => node.close());
afterEach(() => vi.useRealTimers());

const answer = (status: number, body: string) => {
  node.respond = (_req, res) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(body);
  };
};

describe('the failures of a call', () => {
  const refusal = '{"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"Authentication required","data":{"hint":"cookie"}}}';

  it.each([
    ['an HTTP refusal with the node body', 401, refusal,
      { kind: 'http', status: 401, code: -32001, reason: 'Authentication required', data: { hint: 'cookie' } },
      `HTTP 401: Unauthorized - ${refusal}`],
    ['an HTTP error without a node body', 502, '<html>', { kind: 'http', status: 502, code: null, reason: '', data: undefined },
      'HTTP 502: Bad Gateway - <html>'],
    ['a JSON-RPC error', 200, '{"jsonrpc":"2.0","id":1,"error":{"code":-32017,"message":"locked out","data":[30]}}',
      { kind: 'node', status: null, code: -32017, reason: 'locked out', data: [30] }, 'RPC Error -32017: locked out'],
    ['a JSON-RPC error without code or message', 200, '{"error":{}}', { kind: 'node', status: null, code: null, reason: '' },
      'RPC Error undefined: undefined'],
  ])('%s carries what failed in fields, and the text as its message', async (_name, status, body, fields, text) => {
    answer(status, body);
    const error = await callJsonRpc(node.endpoint, 'x', {}).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(RpcError);
    expect(error).toMatchObject(fields);
    // It compares and prints as the plain error of that text did.
    expect(error).toEqual(new Error(text));
    expect(JSON.stringify(error)).toBe('{}');
    expect(String(error)).toBe(`Error: ${text}`);
  });

  it('sends the request with the caller\'s headers and id, and words failures in its texts', async () => {
    answer(404, '{"error":{"code":-32601,"message":"Method not found"}}');
    const texts = { http: ({ status, reason }: { status: number; reason: string }) => `${status}/${reason}`, node: () => 'node' };
    const error = await callJsonRpc(node.endpoint, 'm', { a: 1 }, { headers: { Authorization: 'Basic x' }, id: 7, texts }).catch(
      (e: unknown) => e,
    );
    expect(error).toEqual(new Error('404/Method not found'));
    expect(node.requests.at(-1)!.body).toBe('{"jsonrpc":"2.0","id":7,"method":"m","params":{"a":1}}');
    expect(node.requests.at(-1)!.headers).toMatchObject({ authorization: 'Basic x', 'content-type': 'application/json' });
    // The runtime's texts leave the body out when asked.
    answer(500, 'boom');
    await expect(callJsonRpc(node.endpoint, 'x', {}, { texts: rpcErrorTexts(false) })).rejects.toThrow(
      new Error('HTTP 500: Internal Server Error'),
    );
  });

  it.each([
    ['its own text', { http: () => '', node: () => '', timeout: (ms: number) => `gave up after ${ms} ms` }, 'gave up after 50 ms', 'Error'],
    ['the fetch\'s abort', undefined, undefined, 'AbortError'],
  ])('at the time limit fails with %s', async (_name, texts, text, name) => {
    node.respond = () => {}; // never answers
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const outcome = callJsonRpc(node.endpoint, 'x', {}, { timeoutMs: 50, texts }).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(50);
    const error = (await outcome) as Error;
    expect(error.name).toBe(name);
    if (text) expect(error).toMatchObject({ message: text, kind: 'timeout', cause: { name: 'AbortError' } });
    expect(isTimeoutError(error)).toBe(true);
    expect(errorWords(error, { timeout: { message: 'Request timed out' } }).message).toBe('Request timed out');
  });

  it('tells the failures apart by their fields, not their text', () => {
    // A node's message that reads like another failure.
    const refusal = new RpcError('RPC Error -32000: HTTP 401 timeout Failed to fetch', { kind: 'node', code: -32000, reason: 'x' });
    expect(rpcFailure(refusal)).toMatchObject({ kind: 'node', code: -32000, status: null });
    expect(isAuthenticationError(refusal)).toBe(false);
    expect(isTimeoutError(refusal)).toBe(false);
    expect(isMethodNotFoundError(new RpcError('the node has no such call', { kind: 'node', code: -32601 }))).toBe(true);
    expect(isMethodNotFoundError(new RpcError('RPC Error -32602: method not found in x', { kind: 'node', code: -32602 }))).toBe(false);
    const status = new RpcError('nothing to read here', { kind: 'http', status: 401 });
    expect(isAuthenticationError(status)).toBe(true);
    expect(errorWords(status, { statuses: { 401: { message: 'Sign in' } } })).toEqual({ message: 'Sign in' });
  });
});

describe('a node that cannot be reached', () => {
  // An address that nothing listens on: a port that was free a moment ago.
  let gone: string;
  beforeAll(async () => {
    const closed = await startFakeNode();
    gone = closed.endpoint;
    await closed.close();
  });

  it('fails in the words every app uses for a stopped node, not the engine\'s', async () => {
    const error = await callJsonRpc(gone, 'get_info', {}).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(RpcError);
    expect(error).toMatchObject({ kind: 'unreachable', message: NODE_NOT_REACHED_TEXT, cause: { name: 'TypeError' } });
    expect(rpcFailure(error).kind).toBe('unreachable');
    // Pages that show a failed read's message as it stands, and clients that word no unreachable node.
    expect(errorMessage(error, 'Failed to fetch channels')).toBe(NODE_NOT_REACHED_TEXT);
    expect(errorWords(error).message).toBe(NODE_NOT_REACHED_TEXT);
    expect(errorWords(error, { unreachable: { message: 'Is it running?' } }).message).toBe('Is it running?');
    // Still known once a hook has kept only its text.
    expect(rpcFailure(`Failed to load: ${(error as Error).message}`).kind).toBe('unreachable');
  });

  it('keeps the fetch\'s own error for callers whose texts word no unreachable node', async () => {
    const texts = { http: () => 'http', node: () => 'node' };
    const error = await callJsonRpc(gone, 'get_info', {}, { texts }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TypeError);
    expect(rpcFailure(error).kind).toBe('unreachable');
  });
});
