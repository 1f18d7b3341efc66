// The browser identity in headless Chromium: created, kept over a reload,
// found again, with the seed never readable in local storage.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';

import { openRuntimePage, waitForRuntime, type RuntimeBrowser } from '../testing/runtime-browser';

let chromium: RuntimeBrowser;
let page: Page;

const open = () => waitForRuntime(page);

beforeAll(async () => {
  chromium = await openRuntimePage();
  ({ page } = chromium);
});
afterAll(async () => {
  await chromium?.close();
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
