// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { computeDiff, type DiffLine } from './diff';

const shape = (oldText: string, newText: string) =>
  computeDiff(oldText, newText).lines.map((l) => `${l.oldLineNumber ?? ''}|${l.newLineNumber ?? ''}|${l.type[0]}${l.text}`);

// The whole table of common lengths and its walk, for small texts only.
function tableDiff(oldText: string, newText: string): DiffLine[] {
  const a = oldText.split('\n');
  const b = newText.split('\n');
  const m = a.length;
  const n = b.length;
  const L = Array.from({ length: m + 1 }, () => new Array<number>(n + 1).fill(0));
  for (let i = 1; i <= m; i++)
    for (let j = 1; j <= n; j++) L[i][j] = a[i - 1] === b[j - 1] ? L[i - 1][j - 1] + 1 : Math.max(L[i - 1][j], L[i][j - 1]);
  const out: DiffLine[] = [];
  let i = m;
  let j = n;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && a[i - 1] === b[j - 1]) {
      out.push({ type: 'unchanged', text: a[i - 1], oldLineNumber: i, newLineNumber: j });
      i--;
      j--;
    } else if (j > 0 && (i === 0 || L[i][j - 1] >= L[i - 1][j])) {
      out.push({ type: 'added', text: b[j - 1], newLineNumber: j });
      j--;
    } else {
      out.push({ type: 'removed', text: a[i - 1], oldLineNumber: i });
      i--;
    }
  }
  return out.reverse();
}

// A fixed sequence of pseudo-random numbers, so a failure can be replayed.
function numbers(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1_664_525) + 1_013_904_223) >>> 0;
    return s / 2 ** 32;
  };
}

describe('line diff', () => {
  it.each([
    ['two empty texts', '', '', ['1|1|u']],
    ['an appended line', 'a\nb', 'a\nb\nc', ['1|1|ua', '2|2|ub', '|3|ac']],
    ['a changed middle line: removed, then added', 'a\nb\nc', 'a\nB\nc', ['1|1|ua', '2||rb', '|2|aB', '3|3|uc']],
    // On a tie the walk back takes the new line as added first, so it ends up last.
    ['a tie', 'x\ny', 'y\nx', ['1||rx', '2|1|uy', '|2|ax']],
    ['reversed choice', 'a\nb\nc', 'a\nc', ['1|1|ua', '2||rb', '3|2|uc']],
    // A repeated first line: the walk back pairs the later copy.
    ['a repeated line dropped', 'p\np', 'p', ['1||rp', '2|1|up']],
    ['all lines new', '', 'a\nb', ['1||r', '|1|aa', '|2|ab']],
  ])('%s', (_name, oldText, newText, expected) => {
    expect(shape(oldText, newText)).toEqual(expected);
  });

  it('gives the table walk’s answer line for line on texts of few distinct lines', () => {
    const next = numbers(7);
    const text = (count: number) => Array.from({ length: count }, () => 'abcd'[Math.floor(next() * 4)]).join('\n');
    for (let round = 0; round < 400; round++) {
      const oldText = text(Math.floor(next() * 14));
      const newText = next() < 0.5 ? text(Math.floor(next() * 14)) : oldText.replace(/b/, 'c').replace(/d$/, 'a\nb');
      expect(computeDiff(oldText, newText).lines, JSON.stringify([oldText, newText])).toEqual(tableDiff(oldText, newText));
    }
  });

  it('walks in parts when the kept frontiers would not fit at once, with the same answer', () => {
    const next = numbers(11);
    const lines = (count: number) => Array.from({ length: count }, () => String(Math.floor(next() * 3))).join('\n');
    for (const kept of [1, 40, 1_000]) {
      const oldText = lines(300);
      const newText = lines(280);
      const outcome = computeDiff(oldText, newText, Number.MAX_SAFE_INTEGER, kept);
      expect(outcome.tooLarge).toBe(false);
      expect(outcome.lines).toEqual(tableDiff(oldText, newText));
    }
  });

  it('two 20,000-line texts: an edit at both ends is compared, wholly different texts are refused', () => {
    const lines = Array.from({ length: 20_000 }, (_, k) => `line ${k}`);
    const edited = [...lines];
    edited[3] = 'changed head';
    edited[19_990] = 'changed tail';
    const ends = computeDiff(lines.join('\n'), edited.join('\n'));
    expect(ends.tooLarge).toBe(false);
    expect(ends.lines).toHaveLength(20_002);
    expect(ends.lines.filter((l) => l.type !== 'unchanged')).toEqual([
      { type: 'removed', text: 'line 3', oldLineNumber: 4 },
      { type: 'added', text: 'changed head', newLineNumber: 4 },
      { type: 'removed', text: 'line 19990', oldLineNumber: 19_991 },
      { type: 'added', text: 'changed tail', newLineNumber: 19_991 },
    ]);
    const near = computeDiff(lines.join('\n'), [...lines.slice(0, 10_000), 'new', ...lines.slice(10_000)].join('\n'));
    expect(near.lines.filter((l) => l.type !== 'unchanged')).toEqual([{ type: 'added', text: 'new', newLineNumber: 10_001 }]);
    expect(near.lines).toHaveLength(20_001);
    const other = computeDiff(lines.join('\n'), lines.map((l) => `${l}!`).join('\n'));
    expect(other).toEqual({ lines: [], tooLarge: true });
    // The bound is on the work, not on the length: a lower one refuses the edit at both ends.
    expect(computeDiff(lines.join('\n'), edited.join('\n'), 1_000).tooLarge).toBe(true);
  });
});
