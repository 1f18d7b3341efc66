// Times the wiki-link pass beside the renderer on inputs of 8 KB to 256 KB:
// a typical page with links, a page of nothing but "[[", and "[[" with a
// letter after each (the texts that made the earlier pattern rescan to the
// end from every bracket). The pass runs over the renderer's output, as the
// page view and the editor's preview run it; both grow with the text alone.
// Usage: npm run bench -w clients/wiki-client   (medians over RUNS runs, ms)
import { loadavg } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const load = async (file) => (await runnerImport(path.join(here, '..', file), { configFile: false, logLevel: 'error' })).module;
const { renderMarkdown } = await load('src/lib/markdown/render.ts');
const { parseWikiLinks } = await load('src/lib/wikiLinks.ts');

const RUNS = Number(process.env.RUNS ?? 9);
const SIZES_KB = [8, 16, 32, 64, 128, 256];

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const fill = (unit, bytes) => unit.repeat(Math.ceil(bytes / unit.length)).slice(0, bytes);
const KINDS = {
  'page with links': (bytes) => fill('Some words of a page, see [[Other page|there]] and **bold** text.\n\n', bytes),
  'only "[["': (bytes) => fill('[[', bytes),
  '"[[a" repeated': (bytes) => fill('[[a', bytes),
  // Every bracket's text holds marks, and one "]]" at the very end.
  '"[[*a* ", then "]]"': (bytes) => `${fill('[[*a* ', bytes - 2)}]]`,
};

function time(run) {
  for (let i = 0; i < 2; i++) run();
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  }
  return median(times);
}

console.log(`wiki-link pass beside renderMarkdown, median of ${RUNS} runs (load average ${loadavg()[0].toFixed(1)})`);
console.log(['input'.padEnd(24), 'size KB'.padStart(8), 'render ms'.padStart(10), 'links ms'.padStart(10), 'links/KB µs'.padStart(12)].join(' '));
for (const [kind, make] of Object.entries(KINDS)) {
  for (const kb of SIZES_KB) {
    const text = make(kb * 1024);
    const html = renderMarkdown(text);
    const render = time(() => renderMarkdown(text));
    const links = time(() => parseWikiLinks(html));
    console.log(
      [kind.padEnd(24), String(kb).padStart(8), render.toFixed(2).padStart(10), links.toFixed(2).padStart(10), ((links * 1000) / kb).toFixed(1).padStart(12)].join(' '),
    );
    const name = `${kind}, ${kb} KB, median`;
    console.log(['BENCH', `wiki: link pass, ${name}`, links.toFixed(2), 'ms', `wiki: renderMarkdown, ${name}`, render.toFixed(2)].join('\t'));
  }
}
