// The forum's installed build alone in headless Chromium, as a developer
// runs it: served from 127.0.0.1 under the shell's content-security policy
// with the client's history fallback, its page naming the stand-in as its
// node (the "korvalent-node" meta). Outside the shell it holds no
// credential: it reads what the node answers anyone and shows the node's
// identity. The same client from its dev server (npm run dev) last.
// Screenshots go to $FORUM_SHOTS.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Browser, Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { cookieCall, startQn, type RunningNode } from '../../../korvalent-frontend/src/testing/qn';
import { launchChromium } from '../../../korvalent-frontend/src/wasm/testing/chromium';
import { SHELL_CSP } from '../../../korvalent-frontend/src/wasm/testing/csp';
import { startStaticServer, type StaticServer } from '../../../korvalent-frontend/src/wasm/testing/static-server';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../../..');
const WEB_DIR = process.env.FORUM_WEB_DIR ?? path.join(repoRoot, 'build/clients/forum-client-web');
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

/** What the page shows: the same landmarks the shell's Xvfb tests read. */
function view(page: Page): Promise<View> {
  return page.evaluate(() => {
    const text = (sel: string) => document.querySelector(sel)?.textContent?.trim() ?? null;
    return {
      path: location.pathname,
      heading: text('main h1'),
      sidebar: text('.forum-sidebar h2'),
      header: !!document.querySelector('header .forum-home'),
      sync: document.querySelector('.forum-sync')?.getAttribute('aria-label') ?? null,
      identity: text('.forum-identity'),
      title: document.title,
    };
  });
}

/** Waits until the view satisfies `ok`; the failure names the last view and the page's errors. */
async function waitView(page: Page, ok: (v: View) => boolean, errors: readonly string[]): Promise<View> {
  const deadline = Date.now() + 60_000;
  let last: View | undefined;
  for (;;) {
    last = await view(page).catch(() => last);
    if (last && ok(last)) return last;
    if (Date.now() > deadline) throw new Error(`the page never showed it: ${JSON.stringify(last)} ${errors.join('; ')}`);
    await page.waitForTimeout(100);
  }
}

const connected = (v: View) => v.sync === 'Sync status: Synced' && (v.identity?.startsWith('vx1') ?? false);

let node: RunningNode;
let site: StaticServer;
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
  // The page of a client served alone names its node; the shell's never does.
  const index = readFileSync(path.join(WEB_DIR, 'index.html'), 'utf8').replace(
    '<head>',
    `<head>\n    <meta name="korvalent-node" content="${node.endpoint}" />`,
  );
  site = await startStaticServer({
    csp: SHELL_CSP,
    mounts: { '/client/': WEB_DIR },
    pages: { '/client/': index, '/client/index.html': index },
    fallbacks: { '/client/': index },
  });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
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
      await page.screenshot({ path: path.join(SHOTS, '03-dev-server.png') });
      expect(errors).toEqual([]);
      await page.close();
    } finally {
      delete process.env.KORVALENT_NODE_ENDPOINT;
      await dev?.close();
    }
  });
});
