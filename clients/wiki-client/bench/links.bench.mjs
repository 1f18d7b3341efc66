// Times the wiki-link pass beside the renderer on inputs of 8 KB to 256 KB:
// a typical page with links, a page of nothing but "[[", and "[[" with a
// letter after each (the texts that made the earlier pattern rescan to the
// end from every bracket); then single paragraphs of 256 KB and 1 MB, whose
// one closing tag stands at the very end (a pass that looks for the next tag
// from every link would scan to it each time). The pass runs over the
// renderer's output, as the page view and the editor's preview run it; both
// grow with the text alone: four times the text, about four times the time.
// Usage: npm run bench -w clients/wiki-client   (medians over RUNS runs, ms)
import { loadavg } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
// The link pass reaches the runtime, whose style sheets mean nothing here.
const noStyles = {
  name: 'no-styles',
  enforce: 'pre',
  resolveId: (id) => (id.endsWith('.css') ? '\0no-styles' : null),
  load: (id) => (id === '\0no-styles' ? 'export default {}' : null),
};
const load = async (file) => (await runnerImport(path.join(here, '..', file), { configFile: false, logLevel: 'error', plugins: [noStyles] })).module;
const { renderMarkdown } = await load('src/lib/markdown/render.ts');
const { parseWikiLinks } = await load('src/lib/wikiLinks.ts');

const RUNS = Number(process.env.RUNS ?? 9);
const SIZES_KB = [8, 16, 32, 64, 128, 256];
const PARAGRAPH_SIZES_KB = [256, 1024];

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
// One paragraph each: no line break anywhere.
const PARAGRAPHS = {
  'paragraph of "[[Harbour]] "': (bytes) => fill('[[Harbour]] ', bytes),
  'paragraph of "[[x]"': (bytes) => fill('[[x]', bytes),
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
console.log(['input'.padEnd(28), 'size KB'.padStart(8), 'render ms'.padStart(10), 'links ms'.padStart(10), 'links/KB µs'.padStart(12)].join(' '));
const shapes = [...Object.entries(KINDS).map(([kind, make]) => [kind, make, SIZES_KB]), ...Object.entries(PARAGRAPHS).map(([kind, make]) => [kind, make, PARAGRAPH_SIZES_KB])];
for (const [kind, make, sizes] of shapes) {
  for (const kb of sizes) {
    const text = make(kb * 1024);
    const html = renderMarkdown(text);
    const render = time(() => renderMarkdown(text));
    const links = time(() => parseWikiLinks(html));
    console.log(
      [kind.padEnd(28), String(kb).padStart(8), render.toFixed(2).padStart(10), links.toFixed(2).padStart(10), ((links * 1000) / kb).toFixed(1).padStart(12)].join(' '),
    );
    const name = `${kind}, ${kb} KB, median`;
    console.log(['BENCH', `wiki: link pass, ${name}`, links.toFixed(2), 'ms', `wiki: renderMarkdown, ${name}`, render.toFixed(2)].join('\t'));
  }
}
