// The shared features' benchmark: linkify of a 100 KB text in Node and in
// headless Chromium, and the compression of a 12-megapixel photo to the
// upload limit in headless Chromium (medians). The same suite in the real
// shell's WebKitGTK is build/bench/bench_e2e_shared (scripts/bench runs both).
//   npm run bench:shared -w korvalent-frontend
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { linkPieces } from '../src/shared/linkPieces';
import { launchChromium } from '../src/wasm/testing/chromium';
import { serveWorkerSite } from '../src/workers/testing/worker-site';
import { linkifyText, type SharedBenchFigures } from './shared-suite';

const here = path.dirname(fileURLToPath(import.meta.url));

export async function main(): Promise<void> {
  const text = linkifyText();
  const times: number[] = [];
  for (let i = 0; i < 20; i += 1) {
    const start = performance.now();
    linkPieces(text);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  console.log(`linkify, 100 KB text, Node: median ${times[10]!.toFixed(2)} ms`);
  const bench = (figure: string, value: number, unit: string, ref = '-', refValue = '-') =>
    console.log(['BENCH', figure, value.toFixed(2), unit, ref, refValue].join('\t'));
  bench('linkify, 100 KB text, Node, median', times[10]!, 'ms');

  const site = await serveWorkerSite(path.join(here, 'shared-page-entry.ts'));
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => console.error('[page]', e.message));
    page.on('console', (m) => console.error('[page]', m.text()));
    await page.goto(site.url);
    await page.waitForFunction(() => window.__bench !== undefined, null, { timeout: 600_000, polling: 500 });
    const r = (await page.evaluate(() => window.__bench)) as SharedBenchFigures | { error: string };
    if ('error' in r) throw new Error(`the Chromium page failed: ${r.error}`);
    console.log(`linkify, 100 KB text, Chromium: median ${r.linkifyMs.toFixed(2)} ms (${r.linkifyLinks} links)`);
    console.log(
      `compressImage, 4000x3000 JPEG of ${(r.photoBytes / 1048576).toFixed(2)} MiB -> ${r.compressedBytes} bytes, Chromium: median ${r.compressMs.toFixed(0)} ms of ${r.runs}`,
    );
    bench('linkify, 100 KB text, Chromium, median', r.linkifyMs, 'ms', 'the same in Node, same run', times[10]!.toFixed(2));
    bench('compressImage, 12-megapixel JPEG, Chromium, median', r.compressMs, 'ms');
  } finally {
    await browser.close();
    await site.close();
  }
}
