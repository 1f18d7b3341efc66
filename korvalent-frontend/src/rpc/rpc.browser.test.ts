// The runtime in headless Chromium, served from 127.0.0.1 under the shell's
// policy, against the real stand-in node: cross-origin requests with a CORS
// preflight (Authorization and X-VX-* are not simple headers).
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { CLIENT_PROFILES } from '../testing/clientProfiles';
import { startQn, type RunningNode } from '../testing/qn';
import { NODE_NOT_REACHED_TEXT } from './nodeReachability';
import { openRuntimePage, type RuntimeBrowser } from '../testing/runtime-browser';

let qn: RunningNode;
let chromium: RuntimeBrowser;
let page: Page;
let site: RuntimeBrowser['site'];

beforeAll(async () => {
  // One after the other, so that a failed start leaves nothing to clean up.
  qn = await startQn();
  chromium = await openRuntimePage();
  ({ page, site } = chromium);
});
afterAll(async () => {
  await chromium?.close();
  await qn?.stop();
});

type Outcome = { ok: true; value: unknown } | { ok: false; name: string; message: string; cause?: string };

function callInPage(config: Record<string, unknown>, method: string, params: Record<string, unknown> = {}, client?: 'chat') {
  const options = client ? CLIENT_PROFILES[client].rpc : {};
  return page.evaluate(
    async ({ config, method, params, options }) => {
      const rt = window.__runtime!;
      try {
        const rpc = rt.initRpc(config as { endpoint: string }, options);
        return { ok: true, value: await (rpc.call as (m: string, p?: Record<string, unknown>) => Promise<unknown>)(method, params) } as const;
      } catch (e) {
        const err = e as Error;
        const cause = err.cause instanceof Error ? `${err.cause.name}: ${err.cause.message}` : undefined;
        return { ok: false, name: err.name, message: err.message, ...(cause ? { cause } : {}) } as const;
      }
    },
    { config, method, params, options },
  ) as Promise<Outcome>;
}

describe('in Chromium against qn', () => {
  it('calls get_info with the cookie header, a browser-key signature and without credentials', async () => {
    const seed = '3c'.repeat(32);
    const publicKey = await page.evaluate((seed) => {
      const kp = window.__runtime!.getWasm().WasmKeypair.fromSeed(window.__runtime!.hexToBytes(seed));
      return window.__runtime!.bytesToHex(kp.publicKey());
    }, seed);
    for (const extra of [{ authHeader: qn.authHeader }, { seed, publicKey }, {}]) {
      const out = await callInPage({ endpoint: qn.endpoint, ...extra }, 'get_info');
      expect(out).toMatchObject({ ok: true, value: { network: 'regtest' } });
    }
    // Signed with parameters: the node checks the digest of the exact text.
    const listed = await callInPage({ endpoint: qn.endpoint, seed, publicKey }, 'list_spaces', { limit: 3, note: 'ß' });
    expect(listed).toMatchObject({ ok: true, value: { spaces: [] } });
  });

  it('gives the error texts for refusals and absent methods', async () => {
    const bad = await callInPage({ endpoint: qn.endpoint, auth: { username: '__cookie__', password: 'nope' } }, 'get_info');
    expect(bad).toMatchObject({ ok: false, message: expect.stringMatching(/^HTTP 401: Unauthorized - \{.*-32001/) });
    const chat = await callInPage({ endpoint: qn.endpoint, authHeader: 'Basic AAAA' }, 'get_info', {}, 'chat');
    expect(chat).toMatchObject({ ok: false, message: 'HTTP 401: Unauthorized' });
    const absent = await callInPage({ endpoint: qn.endpoint }, 'no_such_method');
    expect(absent).toMatchObject({ ok: false, message: expect.stringMatching(/^RPC Error -32601: /) });
  });

  it("words a node that cannot be reached as the apps do, the browser's own text kept as the cause", async () => {
    // A port that was free a moment ago: nothing listens there.
    const net = await import('node:net');
    const probe = net.createServer();
    await new Promise<void>((r) => probe.listen(0, '127.0.0.1', r));
    const port = (probe.address() as import('node:net').AddressInfo).port;
    await new Promise<void>((r) => probe.close(() => r()));
    const down = await callInPage({ endpoint: `http://127.0.0.1:${port}` }, 'get_info');
    expect(down).toEqual({ ok: false, name: 'Error', message: NODE_NOT_REACHED_TEXT, cause: 'TypeError: Failed to fetch' });
  });

  it('aborts at the time limit with the AbortError', async () => {
    // A port that accepts and never answers: the static server's unknown
    // path would answer, so use a raw listener in the test process.
    const net = await import('node:net');
    const sockets: import('node:net').Socket[] = [];
    const silent = net.createServer((s) => sockets.push(s));
    await new Promise<void>((r) => silent.listen(0, '127.0.0.1', r));
    const port = (silent.address() as import('node:net').AddressInfo).port;
    try {
      const out = await callInPage({ endpoint: `http://127.0.0.1:${port}`, timeout: 300 }, 'get_info');
      expect(out).toMatchObject({ ok: false, name: 'AbortError' });
    } finally {
      for (const s of sockets) s.destroy();
      await new Promise<void>((r) => silent.close(() => r()));
    }
  });

  it('an embedded logger posts KORVALENT_LOG to its parent at the page origin', async () => {
    await page.evaluate(async (src) => {
      const frame = document.createElement('iframe');
      frame.src = src;
      document.body.append(frame);
      await new Promise((r) => frame.addEventListener('load', r, { once: true }));
      const child = frame.contentWindow as Window;
      await child.__runtimeReady;
      child.__runtime!.createLogger('wiki-client').warn('from frame', { n: 1 });
      window.__runtime!.createLogger('wiki-client').info('top-level stays local');
    }, site.frameUrl);
    await page.waitForFunction(() => window.__logs!.length > 0);
    const logs = await page.evaluate(() => window.__logs);
    expect(logs).toEqual([
      {
        origin: site.origin,
        fromFrame: true,
        data: { type: 'KORVALENT_LOG', level: 'warn', message: 'from frame {"n":1}', client: 'wiki-client' },
      },
    ]);
  });
});
