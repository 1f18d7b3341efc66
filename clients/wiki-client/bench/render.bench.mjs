// Times renderMarkdown on a 200 KB page and on each 200 KB pathological input.
// Usage: npm run bench -w clients/wiki-client   (medians over RUNS runs, ms)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const load = async (file) =>
  (await runnerImport(path.join(here, '..', file), { configFile: false, logLevel: 'error' })).module;
const { renderMarkdown } = await load('src/lib/markdown/render.ts');
const { PATHOLOGICAL, typicalPage } = await load('src/lib/markdown/testing/corpus.ts');

const RUNS = Number(process.env.RUNS ?? 15);
const inputs = { 'typical page': typicalPage(), ...PATHOLOGICAL };

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Wall time and the process's CPU time: on a machine shared with other work
// the CPU time shows what the renderer itself costs.
const [loadAverage] = (await import('node:os')).loadavg();
console.log(`renderMarkdown, median of ${RUNS} runs after 3 warm-up runs (load average ${loadAverage.toFixed(1)})`);
console.log(
  ['input'.padEnd(28), 'size KB'.padStart(8), 'median ms'.padStart(10), 'max ms'.padStart(8), 'cpu ms'.padStart(8), 'out KB'.padStart(8)].join(' '),
);
for (const [name, text] of Object.entries(inputs)) {
  for (let i = 0; i < 3; i++) renderMarkdown(text);
  const times = [];
  const cpu = [];
  let out = '';
  for (let i = 0; i < RUNS; i++) {
    const cpuStart = process.cpuUsage();
    const start = performance.now();
    out = renderMarkdown(text);
    times.push(performance.now() - start);
    const { user, system } = process.cpuUsage(cpuStart);
    cpu.push((user + system) / 1000);
  }
  console.log(
    [
      name.padEnd(28),
      (text.length / 1024).toFixed(0).padStart(8),
      median(times).toFixed(2).padStart(10),
      Math.max(...times).toFixed(2).padStart(8),
      median(cpu).toFixed(2).padStart(8),
      (out.length / 1024).toFixed(0).padStart(8),
    ].join(' '),
  );
  console.log(['BENCH', `wiki: renderMarkdown, ${name}, median`, median(times).toFixed(2), 'ms', '-', '-'].join('\t'));
}
