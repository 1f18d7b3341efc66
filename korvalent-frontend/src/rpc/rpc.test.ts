import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

// The transport takes any method name and parameters; the tests send some the table does not know.
type RawCall = (method: string, params?: Record<string, unknown>) => Promise<unknown>;
import { createHash } from 'node:crypto';

import { initWasmForNode } from '../testing/wasm-node';
import { replyResult, startFakeNode, type FakeNode } from '../testing/fake-node';
import type { KorvalentWasm } from '../wasm';
import { NODE_NOT_REACHED_TEXT } from './nodeReachability';
import { getLocalConfig, initRpc, isMethodNotFoundError, type RpcConfig } from './rpc';
import { CLIENT_PROFILES } from '../testing/clientProfiles';

const SEED = '07'.repeat(32);
let wasm: KorvalentWasm;
let publicKey: string;
let node: FakeNode;

const sha256Hex = (text: string) => createHash('sha256').update(text, 'utf8').digest('hex');
const hexBytes = (hex: string) => Uint8Array.from(Buffer.from(hex, 'hex'));

beforeAll(async () => {
  wasm = await initWasmForNode();
  const kp = wasm.WasmKeypair.fromSeed(hexBytes(SEED));
  publicKey = Buffer.from(kp.publicKey()).toString('hex');
  kp.free();
  node = await startFakeNode();
});
afterAll(() => node.close());
beforeEach(() => {
  node.requests.length = 0;
  node.respond = replyResult({ ok: true });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** The params member exactly as it stands in the request body. */
function rawParams(body: string): string {
  // The request's last member, before the closing brace.
  const start = body.indexOf('"params":') + '"params":'.length;
  return body.slice(start, -1);
}

function verifySigned(req: FakeNode['requests'][number], method: string, key: string): void {
  const ts = String(req.headers['x-vx-timestamp']);
  expect(Math.abs(Number(ts) - Date.now() / 1000)).toBeLessThan(60);
  const text = `korvalent-rpc:${method}:${sha256Hex(rawParams(req.body))}:${ts}`;
  const sig = String(req.headers['x-vx-signature']);
  expect(sig).toMatch(/^[0-9a-f]{128}$/);
  expect(req.headers['x-vx-identity']).toBe(key);
  expect(wasm.verify_signature(hexBytes(key), new TextEncoder().encode(text), hexBytes(sig))).toBe(true);
}

describe('authentication', () => {
  const header = 'Basic X19jb29raWVfXzpzZWNyZXQ=';

  it.each<[string, RpcConfig, Record<string, string | undefined>]>([
    ['c: header value', { endpoint: '', authHeader: header }, { authorization: header }],
    [
      'd: Basic credentials',
      { endpoint: '', auth: { username: '__cookie__', password: 'pä:ss' } },
      { authorization: `Basic ${Buffer.from('__cookie__:pä:ss').toString('base64')}` },
    ],
    ['e: none', { endpoint: '' }, { authorization: undefined }],
    ['c before d', { endpoint: '', authHeader: header, auth: { username: 'u', password: 'p' } }, { authorization: header }],
  ])('%s', async (_name, config, expected) => {
    const rpc = initRpc({ ...config, endpoint: node.endpoint });
    await expect(rpc.call('get_info')).resolves.toEqual({ ok: true });
    const req = node.requests[0]!;
    expect(req.method).toBe('POST');
    expect(req.headers['content-type']).toBe('application/json');
    expect(req.headers.authorization).toBe(expected.authorization);
    expect(req.headers['x-vx-signature']).toBeUndefined();
  });

  it('a: signs with the local key over the exact params text, before any header', async () => {
    const rpc = initRpc({ endpoint: node.endpoint, seed: SEED, publicKey, authHeader: header });
    await (rpc.call as RawCall)('list_spaces', { limit: 5, skipped: undefined, name: 'é "q"', nested: { b: 1, a: [2] } });
    await rpc.call('get_info');
    const [withParams, empty] = node.requests;
    expect(withParams!.headers.authorization).toBeUndefined();
    // The absent member is gone from both the body and the signed digest.
    expect(rawParams(withParams!.body)).toBe('{"limit":5,"name":"é \\"q\\"","nested":{"b":1,"a":[2]}}');
    verifySigned(withParams!, 'list_spaces', publicKey);
    expect(rawParams(empty!.body)).toBe('{}');
    verifySigned(empty!, 'get_info', publicKey);
    expect(JSON.parse(withParams!.body)).toMatchObject({ jsonrpc: '2.0', method: 'list_spaces', id: 1 });
    expect(JSON.parse(empty!.body).id).toBe(2);
  });

  it('falls to the next case when the seed is not 32 bytes of hex, without logging it', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const badSeed = 'zz'.repeat(32);
    const rpc = initRpc({ endpoint: node.endpoint, seed: badSeed, publicKey, authHeader: header });
    expect(errors.mock.calls[0]?.[0]).toBe('Failed to initialize keypair from seed:');
    expect(JSON.stringify(errors.mock.calls.map((c) => c.map(String)))).not.toContain(badSeed);
    await rpc.call('get_info');
    expect(node.requests[0]!.headers.authorization).toBe(header);
    expect(node.requests[0]!.headers['x-vx-identity']).toBeUndefined();
  });

  describe('b: remote signer', () => {
    const signerKey = 'ab'.repeat(32);

    it('signs every method but sign_message through the signer (forum)', async () => {
      const rpc = initRpc({ endpoint: node.endpoint, authHeader: header }, CLIENT_PROFILES.forum.rpc);
      const seen: string[] = [];
      const kp = wasm.WasmKeypair.fromSeed(hexBytes('11'.repeat(32)));
      const key = Buffer.from(kp.publicKey()).toString('hex');
      rpc.setRemoteSigner(key, async (hex) => {
        seen.push(hex);
        return Buffer.from(kp.sign(hexBytes(hex))).toString('hex');
      });
      await rpc.call('get_identity_info', {});
      await rpc.call('sign_message', { message: '00' });
      const [signed, signCall] = node.requests;
      verifySigned(signed!, 'get_identity_info', key);
      expect(Buffer.from(seen[0]!, 'hex').toString('utf8')).toMatch(/^korvalent-rpc:get_identity_info:[0-9a-f]{64}:\d+$/);
      expect(signed!.headers.authorization).toBeUndefined();
      expect(seen).toHaveLength(1);
      expect(signCall!.headers.authorization).toBe(header);
      expect(signCall!.headers['x-vx-signature']).toBeUndefined();
      kp.free();
    });

    it.each([
      ['returns null', async () => null],
      ['fails', async () => Promise.reject(new Error('node gone'))],
    ])('a signer that %s sends the request without any authentication', async (_n, sign) => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const rpc = initRpc({ endpoint: node.endpoint, authHeader: header }, CLIENT_PROFILES.forum.rpc);
      rpc.setRemoteSigner(signerKey, sign);
      await rpc.call('get_info');
      const req = node.requests[0]!;
      expect(req.headers.authorization).toBeUndefined();
      expect(req.headers['x-vx-identity']).toBeUndefined();
    });

    it('is held but never applied by the chat client', async () => {
      const rpc = initRpc({ endpoint: node.endpoint, authHeader: header }, CLIENT_PROFILES.chat.rpc);
      const sign = vi.fn(async () => 'cd'.repeat(64));
      rpc.setRemoteSigner(signerKey, sign);
      await rpc.call('get_info');
      expect(sign).not.toHaveBeenCalled();
      expect(node.requests[0]!.headers.authorization).toBe(header);
    });
  });
});

describe('error texts', () => {
  const jsonBody = '{"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"Authentication required"}}';

  it.each([
    ['forum', 401, jsonBody, `HTTP 401: Unauthorized - ${jsonBody}`],
    ['wiki', 500, '', 'HTTP 500: Internal Server Error'],
    ['chat', 500, 'boom', 'HTTP 500: Internal Server Error'],
    ['feed', 503, 'down', 'HTTP 503: Service Unavailable - down'],
  ] as const)('%s client, HTTP %i', async (client, status, body, text) => {
    node.respond = (_req, res) => {
      res.writeHead(status, { 'Content-Type': 'text/plain' });
      res.end(body);
    };
    await expect(initRpc({ endpoint: node.endpoint }, CLIENT_PROFILES[client].rpc).call('get_info')).rejects.toThrow(
      new Error(text),
    );
  });

  it('turns a JSON-RPC error into "RPC Error <code>: <message>"', async () => {
    node.respond = (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ jsonrpc: '2.0', id: JSON.parse(req.body).id, error: { code: -32601, message: 'Method not found: x' } }));
    };
    const error = await (initRpc({ endpoint: node.endpoint }).call as RawCall)('x').catch((e: unknown) => e);
    expect(error).toEqual(new Error('RPC Error -32601: Method not found: x'));
    expect(isMethodNotFoundError(error)).toBe(true);
    expect(isMethodNotFoundError(new Error('RPC Error -32602: bad'))).toBe(false);
    expect(isMethodNotFoundError('-32601')).toBe(false);
  });

  it('resolves to a null or absent result and lets a non-JSON body fail with the parse error', async () => {
    node.respond = (req, res) => res.end(JSON.stringify({ jsonrpc: '2.0', id: JSON.parse(req.body).id }));
    await expect(initRpc({ endpoint: node.endpoint }).call('get_info')).resolves.toBeUndefined();
    node.respond = (_req, res) => res.end('<html>');
    await expect(initRpc({ endpoint: node.endpoint }).call('get_info')).rejects.toBeInstanceOf(SyntaxError);
  });

  it('connect: stores the node info, and a stopped node resolves to false with none', async () => {
    const info = { version: '1', network: 'regtest' };
    node.respond = replyResult(info);
    const rpc = initRpc({ endpoint: node.endpoint });
    expect(await rpc.connect()).toBe(true);
    expect(rpc.getNodeInfo()).toEqual(info);

    const gone = await startFakeNode();
    await gone.close();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const down = initRpc({ endpoint: gone.endpoint });
    expect(await down.connect()).toBe(false);
    expect(down.getNodeInfo()).toBeNull();
    expect(errors).toHaveBeenCalledWith('Failed to connect to node:', expect.objectContaining({ kind: 'unreachable' }));
    // In the apps' words, never the platform's fetch text, which stays the cause.
    await expect(down.call('get_info')).rejects.toMatchObject({ message: NODE_NOT_REACHED_TEXT, cause: expect.any(TypeError) });
  });
});

describe('time limit', () => {
  it.each([
    ['the default', { endpoint: '' } as RpcConfig, 30_000, 'feed' as const],
    ['the chat local configuration', getLocalConfig('regtest', CLIENT_PROFILES.chat.rpc), 10_000, 'chat' as const],
  ])('aborts a call still pending after %s', async (_n, config, limit, client) => {
    expect(config.timeout ?? 30_000).toBe(limit);
    node.respond = () => {}; // never answers
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const call = initRpc({ ...config, endpoint: node.endpoint }, CLIENT_PROFILES[client].rpc).call('get_info');
    const outcome = call.catch((e: unknown) => e);
    // setImmediate is not faked, so this waits in real time for the request.
    while (node.requests.length === 0) await new Promise((r) => setImmediate(r));
    await vi.advanceTimersByTimeAsync(limit - 1);
    let settled = false;
    void outcome.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(((await outcome) as Error).name).toBe('AbortError');
    expect(errors).toHaveBeenCalledWith(`[RPC] get_info aborted after ${limit} ms`);
  });
});

describe('local configuration and diagnostics', () => {
  it('uses 127.0.0.1 and the network port', () => {
    expect(getLocalConfig()).toEqual({ endpoint: 'http://127.0.0.1:19736', timeout: 30_000 });
    expect(getLocalConfig('mainnet').endpoint).toBe('http://127.0.0.1:9736');
    expect(getLocalConfig('regtest', CLIENT_PROFILES.chat.rpc)).toEqual({ endpoint: 'http://127.0.0.1:29736', timeout: 10_000 });
  });

  it('logs method, endpoint, limit, status and auth case, never params, signatures or credentials', async () => {
    const lines: unknown[][] = [];
    const diagnostics = { debug: (...args: unknown[]) => lines.push(args) };
    const secretParam = 'param-value-that-must-not-leak';
    const signed = initRpc({ endpoint: node.endpoint, seed: SEED, publicKey }, { ...CLIENT_PROFILES.forum.rpc, diagnostics });
    await signed.call('submit_post', { body: secretParam });
    const header = 'Basic c2VjcmV0LWNvb2tpZQ==';
    await (initRpc({ endpoint: node.endpoint, authHeader: header }, { diagnostics }).call as RawCall)('get_info', { q: secretParam });
    const text = JSON.stringify(lines);
    expect(lines[0]![1]).toEqual({
      method: 'submit_post',
      endpoint: node.endpoint,
      timeoutMs: 30_000,
      status: 200,
      auth: 'local-key',
      identity: publicKey.slice(0, 16),
    });
    expect(lines[1]![1]).toMatchObject({ auth: 'header', status: 200 });
    for (const secret of [secretParam, header, 'c2VjcmV0', publicKey, SEED, String(node.requests[0]!.headers['x-vx-signature'])]) {
      expect(text).not.toContain(secret);
    }
  });
});
