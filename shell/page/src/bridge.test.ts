import { type ShellCommands, type ShellInvoke, typedInvoke } from '@korvalent/webframe-bridge';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { type Bridge, startBridge } from './bridge';
import { type FetchLike } from './nodeRpc';

const ORIGIN = window.location.origin;
const CONFIG = { endpoint: 'http://127.0.0.1:18444', auth: 'Basic X19jb29raWVfXzpj', nodeAddress: '', nodeDisplayName: '' };
const KEY = btoa(String.fromCharCode(...new Uint8Array(32).fill(7)));

type Handler = (args: Record<string, unknown> | undefined) => unknown;

// The shell's commands as the page sees them: each resolves with its
// handler's value or rejects with the text it throws.
function fakeShell(handlers: Record<string, Handler>) {
  const calls: Array<[string, Record<string, unknown> | undefined]> = [];
  const invoke = typedInvoke<ShellCommands>(async (name, args) => {
    calls.push([name, args]);
    const handler = handlers[name];
    if (!handler) throw `Command ${name} not found`;
    return handler(args);
  });
  return { invoke, calls, named: (name: string) => calls.filter(([n]) => n === name) };
}

// The node, as the bridge's fetch reaches it: method -> reply body or a thrown error.
function fakeNode(methods: Record<string, (params: Record<string, unknown>) => unknown>) {
  const requests: Array<{ url: string; init: RequestInit }> = [];
  const fetch: FetchLike = async (url, init) => {
    requests.push({ url, init });
    const body = JSON.parse(String(init.body)) as { method: string; params: Record<string, unknown> };
    const method = methods[body.method];
    if (!method) return new Response(JSON.stringify({ error: { code: -32601, message: 'Method not found' } }), { status: 404 });
    return new Response(JSON.stringify(method(body.params)));
  };
  return { fetch, requests };
}

let frame: HTMLIFrameElement;
let posts: Array<{ message: Record<string, string | number>; target: string }>;
let warn: ReturnType<typeof vi.fn<(...args: unknown[]) => void>>;
let bridge: Bridge | null = null;

function start(invoke: ShellInvoke, fetch: FetchLike = fakeNode({}).fetch): Bridge {
  bridge = startBridge({ window, frame, invoke, fetch, console: { warn } });
  return bridge;
}

const postsOf = (type: string) => posts.filter((p) => p.message.type === type);
const fromFrame = (data: unknown, over: Partial<MessageEventInit> = {}) =>
  window.dispatchEvent(new MessageEvent('message', { data, origin: ORIGIN, source: frame.contentWindow, ...over }));

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<iframe id="client"></iframe>';
  frame = document.getElementById('client') as HTMLIFrameElement;
  posts = [];
  vi.spyOn(frame.contentWindow!, 'postMessage').mockImplementation(((message: Record<string, string | number>, target: string) => {
    posts.push({ message, target });
  }) as typeof window.postMessage);
  warn = vi.fn<(...args: unknown[]) => void>();
});

afterEach(() => {
  bridge?.stop();
  bridge = null;
  vi.useRealTimers();
});

describe('configuration pushes', () => {
  it('pushes at every frame load and once a second for ten seconds, to the own origin only', async () => {
    const shell = fakeShell({ get_rpc_config: () => CONFIG, storage_protection_key: () => KEY });
    start(shell.invoke, fakeNode({ get_identity_info: () => ({ result: { address: 'vx1node' } }) }).fetch);

    frame.dispatchEvent(new Event('load'));
    await vi.advanceTimersByTimeAsync(0);
    expect(postsOf('KORVALENT_RPC_CONFIG')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(postsOf('KORVALENT_RPC_CONFIG')).toHaveLength(11);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(postsOf('KORVALENT_RPC_CONFIG')).toHaveLength(11);

    // A client that loads after the timer ended still gets one.
    frame.dispatchEvent(new Event('load'));
    await vi.advanceTimersByTimeAsync(0);
    expect(postsOf('KORVALENT_RPC_CONFIG')).toHaveLength(12);
    expect(posts.every((p) => p.target === ORIGIN)).toBe(true);
    expect(postsOf('KORVALENT_RPC_CONFIG')[0].message).toEqual({
      type: 'KORVALENT_RPC_CONFIG',
      rpcEndpoint: CONFIG.endpoint,
      rpcAuth: CONFIG.auth,
      nodeAddress: 'vx1node',
      nodeDisplayName: '',
    });
  });

  it('pushes the current configuration again when its own frame asks, after the timer ended', async () => {
    let cookie = 'first';
    const shell = fakeShell({ get_rpc_config: () => ({ ...CONFIG, auth: `Basic ${cookie}` }), storage_protection_key: () => KEY });
    start(shell.invoke);
    await vi.advanceTimersByTimeAsync(30_000);
    const before = postsOf('KORVALENT_RPC_CONFIG').length;
    // The node restarted with a new cookie; the client whose calls it refuses asks.
    cookie = 'second';
    fromFrame({ type: 'KORVALENT_RPC_CONFIG' });
    fromFrame({ type: 'KORVALENT_RPC_CONFIG' }, { origin: 'http://evil.example' });
    fromFrame({ type: 'KORVALENT_RPC_CONFIG' }, { source: window });
    // A message carrying a configuration is no question.
    fromFrame({ type: 'KORVALENT_RPC_CONFIG', rpcEndpoint: 'http://127.0.0.1:1', rpcAuth: 'x' });
    await vi.advanceTimersByTimeAsync(0);
    const after = postsOf('KORVALENT_RPC_CONFIG').slice(before);
    expect(after.map((p) => [p.message.rpcAuth, p.target])).toEqual([['Basic second', ORIGIN]]);
  });

  it('after the start-up pushes, pushes a node that came back on another port with a new cookie, once', async () => {
    let config: typeof CONFIG | null = CONFIG;
    const shell = fakeShell({
      get_rpc_config: () => {
        if (!config) throw 'node not running: .rpc_addr missing';
        return config;
      },
      storage_protection_key: () => KEY,
    });
    start(shell.invoke);
    await vi.advanceTimersByTimeAsync(30_000);
    const before = postsOf('KORVALENT_RPC_CONFIG').length;
    expect(before).toBe(10);
    // The node stops: its files go, and nothing is pushed meanwhile.
    config = null;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(postsOf('KORVALENT_RPC_CONFIG')).toHaveLength(before);
    // It starts again on the next free port pair, with a new cookie.
    config = { ...CONFIG, endpoint: 'http://127.0.0.1:18446', auth: 'Basic bmV3' };
    await vi.advanceTimersByTimeAsync(2_000);
    const after = postsOf('KORVALENT_RPC_CONFIG').slice(before);
    expect(after.map((p) => [p.message.rpcEndpoint, p.message.rpcAuth])).toEqual([['http://127.0.0.1:18446', 'Basic bmV3']]);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(postsOf('KORVALENT_RPC_CONFIG')).toHaveLength(before + 1);
    expect(warn).not.toHaveBeenCalledWith(expect.stringContaining('no rpc config'), expect.anything());
  });

  it('fills in the node identity once it is ready, with its display name', async () => {
    let identityReady = false;
    setTimeout(() => (identityReady = true), 3_000);
    const node = fakeNode({
      get_identity_info: () => (identityReady ? { result: { address: 'vx1late' } } : { error: { code: -1, message: '' } }),
      get_user_profile: (p) => ({ result: { display_name: '', name: `name of ${String(p.user_id)}` } }),
    });
    start(fakeShell({ get_rpc_config: () => CONFIG, storage_protection_key: () => KEY }).invoke, node.fetch);
    await vi.advanceTimersByTimeAsync(10_000);

    const pushed = postsOf('KORVALENT_RPC_CONFIG').map((p) => [p.message.nodeAddress, p.message.nodeDisplayName]);
    expect(pushed.slice(0, 2)).toEqual([['', ''], ['', '']]);
    expect(pushed.at(-1)).toEqual(['vx1late', 'name of vx1late']);
    expect(warn).toHaveBeenCalledWith('[framelet] node identity not ready:', new Error('rpc error'));
    // The credential goes to the node as the Authorization header, and only there.
    const request = node.requests.find((r) => String(r.init.body).includes('get_user_profile'))!;
    expect(request.url).toBe(CONFIG.endpoint);
    expect(request.init.method).toBe('POST');
    expect(request.init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: CONFIG.auth });
    expect(JSON.parse(String(request.init.body))).toEqual({ jsonrpc: '2.0', method: 'get_user_profile', params: { user_id: 'vx1late' }, id: 1 });
    expect(JSON.stringify(warn.mock.calls)).not.toContain(CONFIG.auth);
  });

  it.each([
    ['display name', { result: { display_name: 'Ada', name: 'ada' } }, 'Ada'],
    ['name only', { result: { name: 'ada' } }, 'ada'],
    ['no name', { result: {} }, ''],
    ['a failing profile', { error: { message: 'no profile' } }, ''],
  ])('takes the display name from %s', async (_, profile, expected) => {
    const node = fakeNode({ get_identity_info: () => ({ result: { address: 'vx1a' } }), get_user_profile: () => profile });
    const b = start(fakeShell({ get_rpc_config: () => CONFIG }).invoke, node.fetch);
    await b.pushConfig();
    expect(postsOf('KORVALENT_RPC_CONFIG')[0].message.nodeDisplayName).toBe(expected);
    expect(warn).not.toHaveBeenCalled();
  });

  it('keeps the address and name the shell already knows, without asking the node', async () => {
    const node = fakeNode({});
    const b = start(fakeShell({ get_rpc_config: () => ({ ...CONFIG, nodeAddress: 'vx1k', nodeDisplayName: 'K' }) }).invoke, node.fetch);
    await b.pushConfig();
    expect(postsOf('KORVALENT_RPC_CONFIG')[0].message).toMatchObject({ nodeAddress: 'vx1k', nodeDisplayName: 'K' });
    expect(node.requests).toHaveLength(0);
  });

  it('answers at once with the identity known at the endpoint when the node started again there', async () => {
    let cookie = 'c1';
    let answers = true;
    const hanging: FetchLike = (url, init) =>
      answers
        ? fakeNode({ get_identity_info: () => ({ result: { address: 'vx1a' } }), get_user_profile: () => ({ result: { display_name: 'Ada' } }) }).fetch(url, init)
        : new Promise((_, reject) => init.signal!.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
    const b = start(fakeShell({ get_rpc_config: () => ({ ...CONFIG, auth: `Basic ${cookie}` }) }).invoke, hanging);
    await b.pushConfig();
    // The node starts again on its port with a new cookie, and is slow to answer.
    cookie = 'c2';
    answers = false;
    const push = b.pushConfig();
    await vi.advanceTimersByTimeAsync(0);
    const early = postsOf('KORVALENT_RPC_CONFIG').map((p) => p.message);
    expect(early.at(-1)).toMatchObject({ rpcAuth: 'Basic c2', nodeAddress: 'vx1a', nodeDisplayName: 'Ada' });
    await vi.advanceTimersByTimeAsync(30_000);
    await push;
    // A lookup that fails afterwards takes nothing back.
    expect(postsOf('KORVALENT_RPC_CONFIG').map((p) => p.message.nodeAddress)).toEqual(postsOf('KORVALENT_RPC_CONFIG').map(() => 'vx1a'));
  });

  it('posts nothing while the node is not running, and nothing to a frame without a window', async () => {
    const b = start(fakeShell({ get_rpc_config: () => { throw 'node not running: .rpc_addr missing'; } }).invoke);
    await b.pushConfig();
    expect(posts).toHaveLength(0);
    expect(warn).toHaveBeenCalledWith('[framelet] node not ready (no rpc config):', 'node not running: .rpc_addr missing');

    b.stop();
    frame.remove(); // contentWindow is null now
    const detached = start(fakeShell({ get_rpc_config: () => CONFIG }).invoke, fakeNode({ get_identity_info: () => ({ result: { address: 'vx1' } }) }).fetch);
    await expect(detached.pushConfig()).resolves.toBeUndefined();
  });

  it('gives up on a node that never answers', async () => {
    const hanging: FetchLike = (_url, init) =>
      new Promise((_, reject) => init.signal!.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
    const b = start(fakeShell({ get_rpc_config: () => CONFIG }).invoke, hanging);
    const push = b.pushConfig();
    await vi.advanceTimersByTimeAsync(30_000);
    await push;
    expect(postsOf('KORVALENT_RPC_CONFIG')[0].message.nodeAddress).toBe('');
    expect(warn).toHaveBeenCalledWith('[framelet] node identity not ready:', new Error('node call timed out after 30000 ms'));
  });
});

describe('navigation requests from the client', () => {
  it.each([
    ['a request', { type: 'KORVALENT_NAVIGATE', client: 'chat', path: '/channels/@me/sp1x' }, {}, { app: 'chat', path: '/channels/@me/sp1x' }],
    ['non-text fields, as text', { type: 'KORVALENT_NAVIGATE', client: 'forum', path: 42 }, {}, { app: 'forum', path: '42' }],
    ['no client (a delivery)', { type: 'KORVALENT_NAVIGATE', path: '/x' }, {}, null],
    ['an empty path', { type: 'KORVALENT_NAVIGATE', client: 'chat', path: '' }, {}, null],
    ['another type', { type: 'KORVALENT_LOG', client: 'chat', path: '/x' }, {}, null],
    ['another origin', { type: 'KORVALENT_NAVIGATE', client: 'chat', path: '/x' }, { origin: 'http://evil.example' }, null],
    ['another window', { type: 'KORVALENT_NAVIGATE', client: 'chat', path: '/x' }, { source: window }, null],
    ['no object', 'KORVALENT_NAVIGATE', {}, null],
  ])('%s', async (_, data, over, expected) => {
    const shell = fakeShell({ request_navigate: () => null });
    start(shell.invoke);
    fromFrame(data, over as Partial<MessageEventInit>);
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.named('request_navigate').map(([, args]) => args)).toEqual(expected ? [expected] : []);
  });

  it('only warns when the request fails', async () => {
    start(fakeShell({ request_navigate: () => { throw 'cannot write .nav_request'; } }).invoke);
    fromFrame({ type: 'KORVALENT_NAVIGATE', client: 'chat', path: '/x' });
    await vi.advanceTimersByTimeAsync(0);
    expect(warn).toHaveBeenCalledWith('[framelet] request_navigate failed:', 'cannot write .nav_request');
    expect(posts).toHaveLength(0);
  });
});

describe('links the client opens', () => {
  it.each([
    ['an open-url message', { type: 'KORVALENT_OPEN_URL', url: 'https://example.org/a' }, {}, 'https://example.org/a'],
    ['an open-external message', { type: 'KORVALENT_OPEN_EXTERNAL', url: 'http://example.org' }, {}, 'http://example.org/'],
    ['javascript', { type: 'KORVALENT_OPEN_URL', url: 'javascript:alert(1)' }, {}, null],
    ['data', { type: 'KORVALENT_OPEN_URL', url: 'data:text/html,<b>x</b>' }, {}, null],
    ['a file', { type: 'KORVALENT_OPEN_EXTERNAL', url: 'file:///etc/passwd' }, {}, null],
    ['no text', { type: 'KORVALENT_OPEN_URL', url: { href: 'https://example.org' } }, {}, null],
    ['another origin', { type: 'KORVALENT_OPEN_URL', url: 'https://example.org' }, { origin: 'http://evil.example' }, null],
    ['another window', { type: 'KORVALENT_OPEN_URL', url: 'https://example.org' }, { source: window }, null],
  ])('%s', async (_, data, over, expected) => {
    const shell = fakeShell({ open_external_url: () => null });
    start(shell.invoke);
    fromFrame(data, over as Partial<MessageEventInit>);
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.named('open_external_url').map(([, args]) => args)).toEqual(expected ? [{ url: expected }] : []);
  });
});

describe('route delivery', () => {
  it('raises the window and posts a route six times, then takes the next one', async () => {
    const routes = ['/channels/@me/a', '/channels/@me/b'];
    const shell = fakeShell({ poll_route: () => routes.shift() ?? null, focus_self: () => null });
    start(shell.invoke);

    await vi.advanceTimersByTimeAsync(600);
    expect(shell.named('focus_self')).toHaveLength(1);
    const delivered = () => postsOf('KORVALENT_NAVIGATE').map((p) => p.message);
    expect(delivered()).toEqual([{ type: 'KORVALENT_NAVIGATE', path: '/channels/@me/a', delivery: 1 }]);
    await vi.advanceTimersByTimeAsync(2_500);
    expect(delivered()).toHaveLength(6);
    // No poll while delivering: the second route waited in the route file.
    expect(shell.named('poll_route')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(600);
    expect(delivered()).toHaveLength(7);
    expect(delivered()[6].path).toBe('/channels/@me/b');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(delivered().filter((m) => m.path === '/channels/@me/b')).toHaveLength(6);
    // The copies of one delivery share its number, so that the client follows it once.
    expect(new Set(delivered().map((m) => m.delivery))).toEqual(new Set([1, 2]));
    expect(delivered().filter((m) => m.delivery === 2).every((m) => m.path === '/channels/@me/b')).toBe(true);
    expect(posts.every((p) => p.target === ORIGIN)).toBe(true);
  });

  it('posts the latest route once more to a client that asks late, within a minute of its delivery', async () => {
    const routes = ['/channels/@me/a'];
    const shell = fakeShell({ poll_route: () => routes.shift() ?? null, focus_self: () => null });
    start(shell.invoke);
    await vi.advanceTimersByTimeAsync(600 + 2_500);
    const delivered = () => postsOf('KORVALENT_NAVIGATE').map((p) => p.message);
    expect(delivered()).toHaveLength(6);
    fromFrame({ type: 'KORVALENT_NAVIGATE' });
    expect(delivered()[6]).toEqual({ type: 'KORVALENT_NAVIGATE', path: '/channels/@me/a', delivery: 1 });
    // A request to open another app is no ask; neither is a message from elsewhere.
    fromFrame({ type: 'KORVALENT_NAVIGATE', path: '/x' });
    fromFrame({ type: 'KORVALENT_NAVIGATE' }, { source: window });
    expect(delivered()).toHaveLength(7);
    await vi.advanceTimersByTimeAsync(60_000);
    fromFrame({ type: 'KORVALENT_NAVIGATE' });
    expect(delivered()).toHaveLength(7);
  });

  it('goes on when polling or raising the window fails', async () => {
    let failing = true;
    const shell = fakeShell({
      poll_route: () => {
        if (failing) throw 'host not ready';
        return '/r';
      },
      focus_self: () => { throw 'no window'; },
    });
    start(shell.invoke);
    await vi.advanceTimersByTimeAsync(1_200);
    expect(posts).toHaveLength(0);
    failing = false;
    await vi.advanceTimersByTimeAsync(600 + 2_500);
    expect(postsOf('KORVALENT_NAVIGATE')).toHaveLength(6);
    // (The pushes warn that this shell has no node; the route poll is silent.)
    expect(warn.mock.calls.filter(([text]) => !/rpc config|protection key/.test(String(text)))).toEqual([]);
  });
});

describe('protection key hand-over', () => {
  it('hands the key to the frame at load and on request, fetching it once', async () => {
    const shell = fakeShell({ get_rpc_config: () => CONFIG, storage_protection_key: () => KEY });
    start(shell.invoke);
    frame.dispatchEvent(new Event('load'));
    await vi.advanceTimersByTimeAsync(0);
    expect(postsOf('KORVALENT_PROTECTION_KEY').map((p) => [p.message, p.target])).toEqual([
      [{ type: 'KORVALENT_PROTECTION_KEY', key: KEY }, ORIGIN],
    ]);

    fromFrame({ type: 'KORVALENT_PROTECTION_KEY' });
    fromFrame({ type: 'KORVALENT_PROTECTION_KEY' }, { origin: 'http://evil.example' });
    fromFrame({ type: 'KORVALENT_PROTECTION_KEY' }, { source: window });
    await vi.advanceTimersByTimeAsync(0);
    expect(postsOf('KORVALENT_PROTECTION_KEY')).toHaveLength(2);
    expect(shell.named('storage_protection_key')).toHaveLength(1);
  });

  it('tries again after a failed look-up, never logging a key', async () => {
    let fail = true;
    const shell = fakeShell({
      get_rpc_config: () => CONFIG,
      storage_protection_key: () => {
        if (fail) throw 'Secret Service locked';
        return KEY;
      },
    });
    start(shell.invoke);
    frame.dispatchEvent(new Event('load'));
    await vi.advanceTimersByTimeAsync(0);
    expect(postsOf('KORVALENT_PROTECTION_KEY')).toHaveLength(0);
    expect(warn).toHaveBeenCalledWith('[framelet] no storage protection key:', 'Secret Service locked');
    fail = false;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(postsOf('KORVALENT_PROTECTION_KEY')).toHaveLength(1);
    expect(JSON.stringify(warn.mock.calls)).not.toContain(KEY);
  });
});
