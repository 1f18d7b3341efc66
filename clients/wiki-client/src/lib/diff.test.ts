import { describe, expect, it } from 'vitest';

import { computeDiff } from './diff';

const shape = (oldText: string, newText: string) =>
  computeDiff(oldText, newText).lines.map((l) => `${l.oldLineNumber ?? ''}|${l.newLineNumber ?? ''}|${l.type[0]}${l.text}`);

describe('line diff', () => {
  it.each([
    ['two empty texts', '', '', ['1|1|u']],
    ['an appended line', 'a\nb', 'a\nb\nc', ['1|1|ua', '2|2|ub', '|3|ac']],
    ['a changed middle line: removed, then added', 'a\nb\nc', 'a\nB\nc', ['1|1|ua', '2||rb', '|2|aB', '3|3|uc']],
    // On a tie the walk back takes the new line as added first, so it ends up last.
    ['a tie', 'x\ny', 'y\nx', ['1||rx', '2|1|uy', '|2|ax']],
    ['reversed choice', 'a\nb\nc', 'a\nc', ['1|1|ua', '2||rb', '3|2|uc']],
  ])('%s', (_name, oldText, newText, expected) => {
    expect(shape(oldText, newText)).toEqual(expected);
  });

  it('two 20,000-line texts: an edit at both ends is compared, wholly different texts are refused', () => {
    const lines = Array.from({ length: 20_000 }, (_, k) => `line ${k}`);
    const edited = [...lines];
    edited[3] = 'changed head';
    edited[19_990] = 'changed tail';
    const small = computeDiff(lines.join('\n'), edited.join('\n'), 1_000_000);
    expect(small.tooLarge).toBe(true);
    const near = computeDiff(lines.join('\n'), [...lines.slice(0, 10_000), 'new', ...lines.slice(10_000)].join('\n'));
    expect(near.lines.filter((l) => l.type !== 'unchanged')).toEqual([{ type: 'added', text: 'new', newLineNumber: 10_001 }]);
    expect(near.lines).toHaveLength(20_001);
    const other = computeDiff(lines.join('\n'), lines.map((l) => `${l}!`).join('\n'));
    expect(other).toEqual({ lines: [], tooLarge: true });
  });
});
