// The home feed's aggregation over 50 followed spaces and 20 followed users
// with 5,000 posts on the stand-in: time to page one (20 cards) and to the
// whole fetched set, medians, in headless Chromium.
//   npm run bench -w clients/feed-client
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchChromium, SHELL_CSP, startQn, startStaticServer } from 'korvalent-frontend/testing';
import { build } from 'vite';

import { median, POSTS, SPACES, USER_POSTS_EACH, USERS, type AggregateConfig, type AggregateFigures } from './shape';

const here = path.dirname(fileURLToPath(import.meta.url));
const RUNS = 9;

function fixture(): { fixture: object; userIds: string[] } {
  const hex = (n: number) => (n + 1).toString(16).padStart(2, '0').repeat(32);
  const userIds = Array.from({ length: USERS }, (_, i) => hex(i));
  const spaces = [...Array.from({ length: SPACES }, (_, i) => ({ name: `Space ${i + 1}` })), { name: 'Unfollowed' }];
  const perSpace = (POSTS - USERS * USER_POSTS_EACH) / SPACES;
  const posts: object[] = [];
  const base = 1_700_000_000;
  for (let s = 0; s < SPACES; s++) {
    for (let p = 0; p < perSpace; p++) {
      posts.push({ ref: `s${s}p${p}`, space: `Space ${s + 1}`, author: 'node', title: `Post ${p} in ${s + 1}`, body: `Body of post ${p}.`, created_at: base + s * 1000 + p });
    }
  }
  userIds.forEach((user, u) => {
    for (let p = 0; p < USER_POSTS_EACH; p++) {
      posts.push({ ref: `u${u}p${p}`, space: 'Unfollowed', author: user, title: `Note ${p} by ${u}`, body: `A note.`, created_at: base + 100_000 + u * 100 + p });
    }
  });
  return { fixture: { spaces, posts }, userIds };
}

function report(where: string, f: AggregateFigures): void {
  console.log(
    `feed aggregation, ${where}: first 20 cards median ${median(f.firstPageMs).toFixed(1)} ms, ` +
      `whole fetched set (${f.cards} cards, ${f.pages} pages) median ${median(f.wholeSetMs).toFixed(1)} ms, ${f.firstPageMs.length} runs`,
  );
  console.log(['BENCH', `feed aggregation, ${where}: first 20 cards, median`, median(f.firstPageMs).toFixed(1), 'ms', '-', '-'].join('\t'));
  console.log(['BENCH', `feed aggregation, ${where}: whole fetched set, median`, median(f.wholeSetMs).toFixed(1), 'ms', '-', '-'].join('\t'));
}

async function inChromium(config: AggregateConfig): Promise<AggregateFigures> {
  const outDir = mkdtempSync(path.join(tmpdir(), 'feed-bench-'));
  try {
    await build({
      configFile: false,
      logLevel: 'error',
      // The runtime's React reads the build mode as Node code would.
      define: { 'process.env.NODE_ENV': JSON.stringify('production') },
      build: { outDir, emptyOutDir: true, minify: false, lib: { entry: { entry: path.join(here, 'aggregate-page.ts') }, formats: ['es'], fileName: (_f, name) => `${name}.js` } },
    });
    const server = await startStaticServer({
      csp: SHELL_CSP,
      mounts: { '/app/': outDir },
      pages: { '/index.html': '<!doctype html><html><head><meta charset="utf-8"><title>feed bench</title><script type="module" src="/app/entry.js"></script></head><body></body></html>' },
    });
    const browser = await launchChromium();
    try {
      const page = await browser.newPage();
      page.on('pageerror', (e) => console.error('[page]', e.message));
      await page.goto(`${server.origin}/index.html#${encodeURIComponent(JSON.stringify(config))}`);
      await page.waitForFunction(() => window.__bench !== undefined, null, { timeout: 600_000, polling: 200 });
      const r = (await page.evaluate(() => window.__bench)) as AggregateFigures | { error: string };
      if ('error' in r) throw new Error(`the Chromium page failed: ${r.error}`);
      return r;
    } finally {
      await browser.close();
      await server.close();
    }
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
}

export async function main(): Promise<void> {
  const { fixture: seed, userIds } = fixture();
  const seeding = performance.now();
  const qn = await startQn({ fixture: seed });
  console.log(`stand-in seeded with ${SPACES + 1} spaces and ${POSTS} posts in ${((performance.now() - seeding) / 1000).toFixed(1)} s`);
  try {
    const answer = await fetch(qn.endpoint, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'list_spaces', params: { limit: 200 } }),
    });
    const listed = ((await answer.json()) as { result: { spaces: { space_id: string; name: string | null }[] } }).result;
    const spaceIds = listed.spaces.filter((s) => s.name?.startsWith('Space ')).map((s) => s.space_id);
    if (spaceIds.length !== SPACES) throw new Error(`the stand-in lists ${spaceIds.length} of ${SPACES} spaces`);
    const config: AggregateConfig = { endpoint: qn.endpoint, spaceIds, userIds, runs: RUNS };
    report('headless Chromium', await inChromium(config));
  } finally {
    await qn.stop();
  }
}
