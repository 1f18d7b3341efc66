// The forum's installed build alone in headless Chromium, as a developer
// runs it: served from 127.0.0.1 under the shell's content-security policy
// with the client's history fallback, its page naming the stand-in as its
// node (the "korvalent-node" meta). Outside the shell it holds no
// credential: it reads what the node answers anyone and shows the node's
// identity. Then the same build inside the shell's own page, as
// framelet-forum holds it, with the shell's commands answered in the page
// (the native side cannot run in Chromium); and the client from its dev
// server (npm run dev). Screenshots go to $FORUM_SHOTS.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Browser, Frame, Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import {
  cookieCall,
  launchChromium,
  serveClient,
  SHELL_CSP,
  startQn,
  startStaticServer,
  type RunningNode,
  type StaticServer,
} from 'korvalent-frontend/testing';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../../..');
const WEB_DIR = process.env.FORUM_WEB_DIR ?? path.join(repoRoot, 'build/clients/forum-client-web');
const SHELL_PAGE_DIR = process.env.SHELL_PAGE_DIR ?? path.join(repoRoot, 'build/shell/page/web');
const SHOTS = process.env.FORUM_SHOTS ?? path.join(repoRoot, 'build/tests/e2e/forum-shots/browser');

const FIXTURE = {
  identity_name: 'Node',
  spaces: [{ name: 'General' }, { name: 'Gardening' }, { name: 'Chess' }],
  posts: [{ ref: 'hello', space: 'General', author: 'node', title: 'Hello', body: 'The first thread.', created_at: 1_700_000_000 }],
};

interface View {
  path: string;
  heading: string | null;
  sidebar: string | null;
  header: boolean;
  sync: string | null;
  identity: string | null;
  title: string;
}

/** A page, or the client frame inside the shell's page. */
type Surface = Page | Frame;

/** What the client shows: the same landmarks the shell's Xvfb tests read. */
function view(doc: Surface): Promise<View> {
  return doc.evaluate(() => {
    const text = (sel: string) => document.querySelector(sel)?.textContent?.trim() ?? null;
    return {
      path: location.pathname,
      heading: text('main h1'),
      sidebar: text('.forum-sidebar h2'),
      header: !!document.querySelector('header .forum-home'),
      sync: document.querySelector('.forum-sync')?.getAttribute('aria-label') ?? null,
      // The header names the identity in its profile link's tooltip.
      identity: /vx1\S+/.exec(document.querySelector('.forum-profile-link')?.getAttribute('title') ?? '')?.[0] ?? null,
      title: document.title,
    };
  });
}

/** Waits until the view satisfies `ok`; the failure names the last view and the page's errors. */
async function waitView(doc: Surface, ok: (v: View) => boolean, errors: readonly string[]): Promise<View> {
  const deadline = Date.now() + 60_000;
  let last: View | undefined;
  for (;;) {
    last = await view(doc).catch(() => last);
    if (last && ok(last)) return last;
    if (Date.now() > deadline) throw new Error(`the page never showed it: ${JSON.stringify(last)} ${errors.join('; ')}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const connected = (v: View) => v.sync === 'Sync status: Synced' && (v.identity?.startsWith('vx1') ?? false);

let node: RunningNode;
let site: StaticServer;
let shellSite: StaticServer;
let browser: Browser;
let fixtureDir: string;
let spaceId: string;
let threadId: string;

async function openPage(url: string): Promise<{ page: Page; errors: string[] }> {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  return { page, errors };
}

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  fixtureDir = mkdtempSync(path.join(tmpdir(), 'forum-browser-'));
  const fixture = path.join(fixtureDir, 'fixture.json');
  writeFileSync(fixture, JSON.stringify(FIXTURE));
  node = await startQn({ extraArgs: ['--seed-fixture', fixture] });
  const listed = await cookieCall<{ spaces: { space_id: string; name: string }[] }>(node, 'list_spaces', {});
  spaceId = listed.spaces.find((s) => s.name === 'General')!.space_id;
  threadId = /qn: fixture hello (\S+)/.exec(node.output())![1]!;
  site = await serveClient(WEB_DIR, node);
  // The shell page and the client as the shell's asset table holds them.
  shellSite = await startStaticServer({
    csp: SHELL_CSP,
    mounts: { '/client/': WEB_DIR, '/': SHELL_PAGE_DIR },
    pages: {},
    fallbacks: { '/client/': readFileSync(path.join(WEB_DIR, 'index.html'), 'utf8') },
  });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
  await shellSite?.close();
  await node?.stop();
  if (fixtureDir) rmSync(fixtureDir, { recursive: true, force: true });
});

describe('the forum alone in Chromium', () => {
  it('opens at "/" on the space list inside its layout, connected to the stand-in', async () => {
    const { page, errors } = await openPage(`${site.origin}/client/`);
    const v = await waitView(page, (v) => v.path === '/client/spaces' && v.heading === 'Spaces' && connected(v), errors);
    expect(v).toMatchObject({ title: 'Korvalent Forum', header: true, sidebar: 'Spaces' });
    expect(await page.locator('.forum-status-bar').textContent()).toContain('peers');
    await page.screenshot({ path: path.join(SHOTS, '01-spaces.png') });
    expect(errors).toEqual([]);
    await page.close();
  });

  it('loads a deep route directly and again after a reload; an unknown path ends on the space list', async () => {
    const deep = `/client/spaces/${encodeURIComponent(spaceId)}/thread/${encodeURIComponent(threadId)}`;
    const { page, errors } = await openPage(`${site.origin}${deep}`);
    const onDeepRoute = (v: View) => v.path === deep && !!v.heading && v.header && connected(v);
    await waitView(page, onDeepRoute, errors);
    await page.screenshot({ path: path.join(SHOTS, '02-deep-route.png') });
    await page.reload();
    await waitView(page, onDeepRoute, errors);

    await page.goto(`${site.origin}/client/no/such/page`);
    await waitView(page, (v) => v.path === '/client/spaces' && v.heading === 'Spaces', errors);
    expect(errors).toEqual([]);
    await page.close();
  });

  it("inside the shell's page: takes the shell's configuration and the node's identity, and follows a delivered route", async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    // With the node's credential every call succeeds: the console stays
    // free of errors (but for the browser's own favicon request).
    const consoleErrors: string[] = [];
    page.on('console', (m) => {
      const at = m.location().url;
      if (m.type() === 'error' && !at.endsWith('/favicon.ico')) consoleErrors.push(`${m.text()} ${at}`);
    });
    // The shell's commands, injected into the top document only, as the
    // shell injects its invoke; poll_route hands out what the test queues.
    await page.addInitScript(
      ({ endpoint, auth }) => {
        if (window !== window.top) return;
        const state = { route: null as string | null, calls: [] as string[] };
        const key = btoa(String.fromCharCode(...crypto.getRandomValues(new Uint8Array(32))));
        const answers: Record<string, () => unknown> = {
          get_rpc_config: () => ({ endpoint, auth, nodeAddress: '', nodeDisplayName: '' }),
          poll_route: () => {
            const route = state.route;
            state.route = null;
            return route;
          },
          focus_self: () => null,
          request_navigate: () => null,
          open_external_url: () => null,
          shared_storage_read: () => ({ revision: 0, changes: {} }),
          shared_storage_write: () => ({ revision: 1 }),
          storage_protection_key: () => key,
        };
        Object.assign(window, {
          __shell: state,
          __WEBFRAME__: {
            invoke: async (name: string) => {
              state.calls.push(name);
              const answer = answers[name];
              if (!answer) throw new Error(`unknown command ${name}`);
              return answer();
            },
          },
        });
      },
      { endpoint: node.endpoint, auth: node.authHeader },
    );
    await page.goto(`${shellSite.origin}/index.html`);
    // The shell page sets the frame's source once the shared keys are in.
    const client = await (await page.waitForSelector('#client')).contentFrame();
    await client!.waitForURL(/\/client\//);
    await waitView(client!, (v) => v.path === '/client/spaces' && v.heading === 'Spaces' && connected(v), errors);
    const { address } = await cookieCall<{ address: string }>(node, 'get_identity_info', {});
    expect(await client!.locator('.forum-profile-link').getAttribute('title')).toBe(`Your profile: ${address}`);
    await page.screenshot({ path: path.join(SHOTS, '03-in-shell-page.png') });

    const deep = `/spaces/${spaceId}/thread/${threadId}`;
    await page.evaluate((route) => ((window as unknown as { __shell: { route: string } }).__shell.route = route), deep);
    await waitView(client!, (v) => v.path === `/client${deep}` && !!v.heading, errors);
    const calls = await page.evaluate(() => (window as unknown as { __shell: { calls: string[] } }).__shell.calls);
    expect(calls).toContain('focus_self');
    await page.screenshot({ path: path.join(SHOTS, '04-in-shell-page-routed.png') });
    expect(errors).toEqual([]);
    expect(consoleErrors).toEqual([]);
    await page.close();
  });

  it('runs from its dev server against the stand-in that KORVALENT_NODE_ENDPOINT names', async () => {
    process.env.KORVALENT_NODE_ENDPOINT = node.endpoint;
    let dev: ViteDevServer | undefined;
    try {
      dev = await createServer({
        root: path.join(repoRoot, 'clients/forum-client'),
        configFile: path.join(repoRoot, 'clients/forum-client/vite.config.ts'),
        logLevel: 'error',
        server: { host: '127.0.0.1', port: 0, strictPort: false },
      });
      await dev.listen();
      const address = dev.httpServer!.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      const { page, errors } = await openPage(`http://127.0.0.1:${port}/`);
      await waitView(page, (v) => v.path === '/spaces' && v.heading === 'Spaces' && connected(v), errors);
      await page.screenshot({ path: path.join(SHOTS, '05-dev-server.png') });
      expect(errors).toEqual([]);
      await page.close();
    } finally {
      delete process.env.KORVALENT_NODE_ENDPOINT;
      await dev?.close();
    }
  });
});
