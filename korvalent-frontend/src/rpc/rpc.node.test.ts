// The transport against the real stand-in node on regtest, over loopback.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

// The transport takes any method name and parameters; the tests send some the table does not know.
type RawCall = (method: string, params?: Record<string, unknown>) => Promise<unknown>;

import { startQn, type RunningNode } from '../testing/qn';
import { initWasmForNode, keyOfSeed } from '../testing/wasm-node';
import type { KorvalentWasm } from '../wasm';
import { initRpc } from './rpc';
import type { ListSpacesResult, NodeInfo } from '../types/node';
import { CLIENT_PROFILES } from '../testing/clientProfiles';

let qn: RunningNode;
let wasm: KorvalentWasm;
const SEED = '2a'.repeat(32);
let browserKey: string;

beforeAll(async () => {
  wasm = await initWasmForNode();
  browserKey = keyOfSeed(wasm, SEED).publicKey;
  qn = await startQn();
});
afterAll(() => qn?.stop());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('against qn', () => {
  it.each([
    ['the cookie header', () => ({ authHeader: qn.authHeader })],
    ['Basic credentials', () => ({ auth: { username: '__cookie__', password: qn.cookie } })],
    ['a browser-key signature', () => ({ seed: SEED, publicKey: browserKey })],
    ['no credentials', () => ({})],
  ])('get_info with %s', async (_n, extra) => {
    const rpc = initRpc({ endpoint: qn.endpoint, ...extra() });
    expect(await rpc.connect()).toBe(true);
    const info = rpc.getNodeInfo() as NodeInfo;
    expect(info.network).toBe('regtest');
    expect(info.rpc_port).toBe(Number(new URL(qn.endpoint).port));
  });

  it('checks signed parameters: the node verifies the exact params text', async () => {
    const rpc = initRpc({ endpoint: qn.endpoint, seed: SEED, publicKey: browserKey });
    const result = (await (rpc.call as RawCall)('list_spaces', { limit: 10, offset: undefined, note: 'ü "x"' })) as ListSpacesResult;
    expect(Array.isArray(result.spaces)).toBe(true);
  });

  it('refuses a wrong cookie with HTTP 401 and its JSON body', async () => {
    const rpc = initRpc({ endpoint: qn.endpoint, auth: { username: '__cookie__', password: 'wrong' } });
    await expect(rpc.call('get_info')).rejects.toThrow(/^HTTP 401: Unauthorized - \{.*"code":-32001.*\}$/);
  });

  it('asks once for a fresh credential when the node refuses the one it holds, and says when that fails too', async () => {
    const stale = `Basic ${btoa('__cookie__:stale')}`;
    let asked = 0;
    let fresh = qn.authHeader;
    const rpc = initRpc({ endpoint: qn.endpoint, authHeader: stale, refreshAuth: async () => (asked++, fresh) });
    const changes: boolean[] = [];
    rpc.onCredentialChange(() => changes.push(rpc.isCredentialRefused()));
    // sign_message acts as the node: it needs the cookie, and the fresh one is taken.
    const signed = await rpc.call('sign_message', { message: '00' });
    expect(signed.signature).toMatch(/^[0-9a-f]{128}$/);
    expect(asked).toBe(1);
    expect(rpc.isCredentialRefused()).toBe(false);

    // A refusal that is the call's own (another user's private data) is not the credential's.
    await expect(rpc.call('get_my_private_spaces', { user: browserKey })).rejects.toThrow(/^HTTP 401: .*must be the authenticated identity/);
    expect(asked).toBe(1);
    expect(rpc.isCredentialRefused()).toBe(false);

    // The node restarted again and the shell still hands out a cookie it refuses.
    const broken = initRpc({ endpoint: qn.endpoint, authHeader: stale, refreshAuth: async () => (asked++, fresh) });
    broken.onCredentialChange(() => changes.push(broken.isCredentialRefused()));
    fresh = `Basic ${btoa('__cookie__:also-stale')}`;
    await expect(broken.call('sign_message', { message: '00' })).rejects.toThrow(/^HTTP 401: Unauthorized - .*Invalid cookie/);
    expect(asked).toBe(2);
    expect(broken.isCredentialRefused()).toBe(true);
    // Once the shell has the right one, the next refused call takes it and the refusal ends.
    fresh = qn.authHeader;
    expect((await broken.call('sign_message', { message: '00' })).signature).toMatch(/^[0-9a-f]{128}$/);
    expect(broken.isCredentialRefused()).toBe(false);
    expect(changes).toEqual([true, false]);
  });

  it('goes again with the fresh credential another call took while its own was out with the old one', async () => {
    const stale = `Basic ${btoa('__cookie__:stale')}`;
    const rpc = initRpc({ endpoint: qn.endpoint, authHeader: stale, refreshAuth: async () => qn.authHeader });
    // The listing's refusal is held back until the other call has taken the fresh cookie.
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const realFetch = globalThis.fetch;
    const spy = vi.spyOn(globalThis, 'fetch').mockImplementation(async (input, init) => {
      const response = await realFetch(input, init);
      const late = typeof init?.body === 'string' && init.body.includes('"list_spaces"') && new Headers(init.headers).get('Authorization') === stale;
      if (late) await held;
      return response;
    });
    try {
      const listing = rpc.call('list_spaces', { limit: 1, offset: 0 });
      expect((await rpc.call('sign_message', { message: '00' })).signature).toMatch(/^[0-9a-f]{128}$/);
      release();
      expect(Array.isArray((await listing).spaces)).toBe(true);
      expect(rpc.isCredentialRefused()).toBe(false);
    } finally {
      spy.mockRestore();
    }
  });

  it('refuses a stale signature', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: Date.now() - 400_000 });
    const rpc = initRpc({ endpoint: qn.endpoint, seed: SEED, publicKey: browserKey });
    await expect(rpc.call('get_info')).rejects.toThrow(/^HTTP 401: Unauthorized - .*-32002.*Stale request signature/);
  });

  it('keeps the node identity to the cookie: a browser key is refused, the chat text has no body', async () => {
    const rpc = initRpc({ endpoint: qn.endpoint, seed: SEED, publicKey: browserKey }, CLIENT_PROFILES.chat.rpc);
    await expect(rpc.call('sign_message', { message: '00' })).rejects.toThrow(new Error('HTTP 401: Unauthorized'));
  });

  it('reports an absent method as RPC Error -32601', async () => {
    const error = await (initRpc({ endpoint: qn.endpoint }).call as RawCall)('no_such_method').catch((e: unknown) => e);
    expect(String((error as Error).message)).toMatch(/^RPC Error -32601: /);
    expect(initRpc({ endpoint: qn.endpoint }).isMethodNotFoundError(error)).toBe(true);
  });

  it('forum: signs through the node as remote signer, and the node accepts its own signature', async () => {
    const cookieRpc = initRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
    const identity = await cookieRpc.call('get_identity_info', {});
    expect(identity.public_key).toMatch(/^[0-9a-f]{64}$/);
    const forum = initRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader }, CLIENT_PROFILES.forum.rpc);
    let signed = 0;
    forum.setRemoteSigner(identity.public_key!, async (hex) => {
      signed++;
      const r = await forum.call('sign_message', { message: hex });
      return r.signature;
    });
    // A method that acts as the node identity: it succeeds only when the
    // node sees its own signature (the header is not sent in this case).
    const again = await forum.call('get_identity_info', {});
    expect(again).toEqual(identity);
    expect(signed).toBe(1);
  });
});

it('connect resolves to false once the node has stopped', async () => {
  const node = await startQn();
  const rpc = initRpc({ endpoint: node.endpoint, authHeader: node.authHeader });
  expect(await rpc.connect()).toBe(true);
  await node.stop();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(await rpc.connect()).toBe(false);
  expect(rpc.getNodeInfo()).toBeNull();
});
