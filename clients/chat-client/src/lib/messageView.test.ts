// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { authorColor, AUTHOR_COLORS, authorName, collapsed, fullTime } from './messageView';

describe('a message\u2019s labels', () => {
  it.each([
    ['a profile name first', ['ab'.repeat(32), 'Ada', 'node name'], 'Ada'],
    ['then the node\u2019s name', ['ab'.repeat(32), null, 'node name'], 'node name'],
    ['an address shortened', ['vx1' + 'q'.repeat(54) + 'wxyz', null, null], 'vx1qqqqq...wxyz'],
    ['a hex key cut at twelve', ['0123456789abcdef'.repeat(4), null, null], '0123456789ab'],
  ] as const)('names the author: %s', (_, [id, profile, given], name) => {
    expect(authorName(id, profile, given)).toBe(name);
  });

  it('gives an author one of the nine colours, always the same', () => {
    expect(AUTHOR_COLORS).toContain(authorColor('ab'.repeat(32)));
    expect(authorColor('ab'.repeat(32))).toBe(authorColor('ab'.repeat(32)));
    // h = 97*31 + 98 = 3105; 3105 mod 9 = 0.
    expect(authorColor('ab')).toBe(AUTHOR_COLORS[0]);
  });

  it.each([
    ['today', new Date(2026, 4, 12, 15, 7), 'Today at 3:07 PM'],
    ['yesterday', new Date(2026, 4, 11, 15, 7), 'Yesterday at 3:07 PM'],
    ['earlier', new Date(2026, 0, 3, 9, 5), '01/03/2026 9:05 AM'],
  ])('tells the time of a message posted %s', (_, when, text) => {
    expect(fullTime(when.getTime() / 1000, new Date(2026, 4, 12, 18, 0))).toBe(text);
  });

  it('cuts a long text at 600 characters until it is expanded', () => {
    const long = 'a'.repeat(599) + ' b';
    expect(collapsed(long, false)).toEqual({ text: 'a'.repeat(599) + '…', cut: true });
    expect(collapsed(long, true)).toEqual({ text: long, cut: true });
    expect(collapsed('a'.repeat(600), false)).toEqual({ text: 'a'.repeat(600), cut: false });
  });
});
