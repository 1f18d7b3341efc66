// The browser identity in headless Chromium: created, kept over a reload,
// found again, with the seed never readable in local storage.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';

import { serveRpcPage, type RpcPage } from '../testing/rpc-page';
import { launchChromium } from '../wasm/testing/chromium';

let site: RpcPage;
let browser: Browser;
let page: Page;

async function open(): Promise<void> {
  await page.waitForFunction(() => window.__runtimeReady !== undefined, null, { timeout: 30_000 });
  await page.evaluate(() => window.__runtimeReady);
}

beforeAll(async () => {
  site = await serveRpcPage();
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto(site.url);
  await open();
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
});

it('creates a browser identity, reloads, and finds it again', async () => {
  const created = await page.evaluate(async () => {
    const rt = window.__runtime!;
    const kp = new (rt.getWasm().WasmKeypair)();
    const identity = {
      address: kp.address(),
      publicKey: rt.bytesToHex(kp.publicKey()),
      seed: rt.bytesToHex(kp.seed()),
      createdAt: Math.floor(Date.now() / 1000),
    };
    kp.free();
    await rt.saveStoredIdentity(identity);
    return identity;
  });
  await page.reload();
  await open();
  const found = await page.evaluate(async () => {
    const rt = window.__runtime!;
    return {
      raw: localStorage.getItem(rt.IDENTITY_STORAGE_KEY),
      identity: await rt.loadStoredIdentity(),
    };
  });
  expect(found.identity).toEqual(created);
  expect(found.raw).not.toContain(created.seed);
  expect(JSON.parse(found.raw!)).toMatchObject({ address: created.address, publicKey: created.publicKey });
});
