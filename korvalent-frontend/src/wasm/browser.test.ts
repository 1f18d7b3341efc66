// The built module loads and runs in headless Chromium under the shell's
// content-security policy, served over HTTP from 127.0.0.1.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Browser } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { builtModuleDir, loadBuiltModule } from './testing/built-module';
import { launchChromium } from './testing/chromium';
import { SHELL_CSP } from './testing/csp';
import { startStaticServer, type StaticServer } from './testing/static-server';

const here = path.dirname(fileURLToPath(import.meta.url));
const PAGE =
  '<!doctype html><html><head><meta charset="utf-8"><title>korvalent_wasm</title>' +
  '<script type="module" src="/app/entry.js"></script></head><body></body></html>';

let bundleDir: string;
let browser: Browser;
const servers: StaticServer[] = [];

beforeAll(async () => {
  bundleDir = mkdtempSync(path.join(tmpdir(), 'korvalent-wasm-page-'));
  await build({
    configFile: false,
    logLevel: 'error',
    build: {
      outDir: bundleDir,
      emptyOutDir: true,
      minify: false,
      lib: { entry: path.join(here, 'testing', 'browser-entry.ts'), formats: ['es'], fileName: () => 'entry.js' },
    },
  });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  for (const s of servers) await s.close();
  if (bundleDir) rmSync(bundleDir, { recursive: true, force: true });
});

async function runPage(csp: string): Promise<Record<string, unknown>> {
  const server = await startStaticServer({
    csp,
    mounts: { '/app/': bundleDir, '/pkg/': builtModuleDir },
    pages: { '/index.html': PAGE },
  });
  servers.push(server);
  const page = await browser.newPage();
  try {
    await page.goto(`${server.origin}/index.html`);
    await page.waitForFunction(() => window.__korvalentResult !== undefined, null, { timeout: 45_000 });
    return (await page.evaluate(() => window.__korvalentResult)) as Record<string, unknown>;
  } finally {
    await page.close();
  }
}

describe('korvalent_wasm in Chromium', () => {
  it('loads under the shell policy and agrees with the module in Node', async () => {
    const result = await runPage(SHELL_CSP);
    expect(result.error).toBeUndefined();
    const node = await loadBuiltModule();
    const kp = node.WasmKeypair.fromSeed(new Uint8Array(32).fill(7));
    expect(result.version).toBe('0.1.0');
    expect(result.address).toBe(kp.address());
    expect(result.verified).toBe(true);
    expect(result.randomAddress).toMatch(/^vx1q/);
    expect(result.randomAddress).not.toBe(kp.address());
    expect(result.contentId).toBe(node.content_id(new TextEncoder().encode('abc')));
    expect(result.powValid).toBe(true);
    expect(Math.abs((result.powTimestamp as number) - Date.now() / 1000)).toBeLessThan(600);
    expect(result.decodeError).toBe('Invalid address: Empty address data');
    // The policy is in force (eval is refused) and refused nothing else.
    expect(result.evalBlocked).toBe(true);
    expect((result.violations as string[]).filter((v) => !v.endsWith(' eval'))).toEqual([]);
    kp.free();
  });

  it('fails to load without wasm-unsafe-eval, so the policy is what allows it', async () => {
    const result = await runPage(SHELL_CSP.replace(" 'wasm-unsafe-eval'", ''));
    expect(String(result.error)).toMatch(/Content Security Policy/);
    expect(result.violations).toContain('script-src wasm-eval');
  });
});
