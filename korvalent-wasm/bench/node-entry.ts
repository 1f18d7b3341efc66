// The Node side of the benchmark: the module instantiated from its built
// files, and the JavaScript peer.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { loadKorvalentWasm, type RawModuleFactory } from '../../korvalent-frontend/src/wasm/index';
import { launchChromium } from '../../korvalent-frontend/src/wasm/testing/chromium';
import { SHELL_CSP } from '../../korvalent-frontend/src/wasm/testing/csp';
import { startStaticServer } from '../../korvalent-frontend/src/wasm/testing/static-server';
import { benchNoble, benchWasm, type Figures } from './suite';

export async function runNode(pkgDir: string): Promise<{ wasm: Figures; noble: Figures }> {
  const script = pathToFileURL(path.join(pkgDir, 'korvalent_wasm.mjs')).href;
  const { default: factory } = (await import(/* @vite-ignore */ script)) as { default: RawModuleFactory };
  const wasm = await loadKorvalentWasm({
    factory,
    wasmBinary: readFileSync(path.join(pkgDir, 'korvalent_wasm.wasm')),
  });
  return { wasm: benchWasm(wasm), noble: benchNoble() };
}

// The browser side: serve the page bundle and the module under the shell's
// policy and read the figures the page computed.
export async function runChromium(
  pkgDir: string,
  pageDir: string,
): Promise<{ wasm: Figures; noble: Figures } | { error: string }> {
  const server = await startStaticServer({
    csp: SHELL_CSP,
    mounts: { '/app/': pageDir, '/pkg/': pkgDir },
    pages: {
      '/index.html':
        '<!doctype html><html><head><meta charset="utf-8"><title>bench</title>' +
        '<script type="module" src="/app/entry.js"></script></head><body></body></html>',
    },
  });
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.goto(`${server.origin}/index.html`);
    await page.waitForFunction(() => window.__bench !== undefined, null, { timeout: 300_000 });
    return (await page.evaluate(() => window.__bench)) as { wasm: Figures; noble: Figures };
  } finally {
    await browser.close();
    await server.close();
  }
}

declare global {
  interface Window {
    __bench?: unknown;
  }
}
