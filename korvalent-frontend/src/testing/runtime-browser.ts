// The runtime test page open in headless Chromium: served from 127.0.0.1,
// loaded, and its runtime ready. close() ends the browser and the server.
import type { Browser, Page } from 'playwright-core';

import { launchChromium } from '../wasm/testing/chromium';
import { serveRpcPage, type RpcPage, type RpcPageOptions } from './rpc-page';

export interface RuntimeBrowser {
  site: RpcPage;
  browser: Browser;
  page: Page;
  close(): Promise<void>;
}

/** Waits until the page's runtime has started; a failure names the page's own errors. */
export async function waitForRuntime(page: Page, errors: readonly string[] = []): Promise<void> {
  await page
    .waitForFunction(() => window.__runtimeReady !== undefined, null, { timeout: 30_000 })
    .catch((e: unknown) => {
      throw new Error(`the runtime page did not start: ${errors.join('; ') || String(e)}`);
    });
  await page.evaluate(() => window.__runtimeReady);
}

export async function openRuntimePage(options: RpcPageOptions = {}): Promise<RuntimeBrowser> {
  const site = await serveRpcPage(options);
  let browser: Browser | undefined;
  try {
    browser = await launchChromium();
    const page = await browser.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(site.url);
    await waitForRuntime(page, errors);
    const opened = browser;
    return {
      site,
      browser: opened,
      page,
      close: async () => {
        await opened.close();
        await site.close();
      },
    };
  } catch (error) {
    await browser?.close();
    await site.close();
    throw error;
  }
}
