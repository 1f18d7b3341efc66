// Times the revision diff on 5,000- and 20,000-line pages: a typical edit
// (a few lines changed in one stretch), edits near both ends (the table
// covers nearly the whole page), and a wholly rewritten page (refused).
// Usage: npm run bench -w clients/wiki-client   (medians over RUNS runs, ms)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const { computeDiff } = (await runnerImport(path.join(here, '..', 'src/lib/diff.ts'), { configFile: false, logLevel: 'error' })).module;

const RUNS = Number(process.env.RUNS ?? 9);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

function cases(count) {
  const base = Array.from({ length: count }, (_, k) => `Line ${k} of the page, with some words to compare (${k % 97}).`);
  const typical = [...base];
  for (let k = 0; k < 10; k++) typical[Math.floor(count / 2) + k * 3] = `edited ${k}`;
  typical.splice(Math.floor(count / 3), 0, 'inserted line');
  const ends = [...base];
  ends[5] = 'edited near the start';
  ends[count - 5] = 'edited near the end';
  return {
    [`${count} lines, typical edit`]: [base.join('\n'), typical.join('\n')],
    [`${count} lines, both ends edited`]: [base.join('\n'), ends.join('\n')],
    [`${count} lines, rewritten`]: [base.join('\n'), base.map((l) => `${l}!`).join('\n')],
  };
}

console.log(`computeDiff, median of ${RUNS} runs after 1 warm-up run`);
console.log(['input'.padEnd(32), 'median ms'.padStart(10), 'max ms'.padStart(8), 'lines out'.padStart(10), 'heap MB'.padStart(8)].join(' '));
for (const [name, [a, b]] of Object.entries({ ...cases(5_000), ...cases(20_000) })) {
  computeDiff(a, b);
  const times = [];
  let out;
  let heap = 0;
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    out = computeDiff(a, b);
    times.push(performance.now() - start);
    heap = Math.max(heap, process.memoryUsage().heapUsed + process.memoryUsage().arrayBuffers);
  }
  const result = out.tooLarge ? 'refused' : String(out.lines.length);
  console.log(
    [name.padEnd(32), median(times).toFixed(1).padStart(10), Math.max(...times).toFixed(1).padStart(8), result.padStart(10), (heap / 1e6).toFixed(0).padStart(8)].join(' '),
  );
  console.log(['BENCH', `wiki: computeDiff, ${name}, median`, median(times).toFixed(2), 'ms', '-', '-'].join('\t'));
}
