// A client's installed web build served alone from 127.0.0.1, as a developer
// runs it outside the shell, and the browser-test pieces that drive it: a
// fresh browser context per person and a wait that names what the page
// showed when it fails.
import { readFileSync } from 'node:fs';
import path from 'node:path';

import type { Browser, Locator, Page } from 'playwright-core';

import { SERVED_NODE_META } from '../rpc/rpc';
import { SHELL_CSP } from '../wasm/testing/csp';
import { startStaticServer, type StaticServer } from '../wasm/testing/static-server';

/**
 * Serves `webDir` under /client/ with the shell's content-security policy and
 * the client's history fallback, its page naming `node` as its node (the
 * shell's page never names one).
 */
export function serveClient(webDir: string, node: { endpoint: string }): Promise<StaticServer> {
  const index = readFileSync(path.join(webDir, 'index.html'), 'utf8').replace(
    '<head>',
    `<head>\n    <meta name="${SERVED_NODE_META}" content="${node.endpoint}" />`,
  );
  return startStaticServer({
    csp: SHELL_CSP,
    mounts: { '/client/': webDir },
    pages: { '/client/': index, '/client/index.html': index },
    fallbacks: { '/client/': index },
  });
}

/** One person's page on a served client, and the errors it threw. */
export interface ClientPage {
  name: string;
  page: Page;
  errors: string[];
  site: StaticServer;
}

/**
 * `webDir` served for `node` and a page in a browser context of its own:
 * nothing of one person's storage is another's. The page is not yet opened,
 * so a test can route or watch its requests first.
 */
export async function openClient(browser: Browser, name: string, webDir: string, node: { endpoint: string }): Promise<ClientPage> {
  const site = await serveClient(webDir, node);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  return { name, page, errors, site };
}

/** Waits until `target` is visible; a failure names the path, heading and text the page showed. */
export async function shown(who: Pick<ClientPage, 'name' | 'page' | 'errors'>, target: Locator, timeout = 60_000): Promise<Locator> {
  try {
    await target.first().waitFor({ state: 'visible', timeout });
    return target.first();
  } catch (e) {
    const seen = await who.page
      .evaluate(() => ({
        path: location.pathname,
        heading: document.querySelector('main h1, h1')?.textContent?.trim() ?? null,
        text: document.body.innerText.slice(0, 2000),
      }))
      .catch(() => null);
    throw new Error(`${who.name}'s page never showed ${String(target)}: ${JSON.stringify(seen)} ${who.errors.join('; ')}`, {
      cause: e,
    });
  }
}
