// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { longRelativeTime, pagePath, shortAddress, shortRelativeTime, survivalOf } from './format';

const NOW = 1_700_000_000;

describe('display formats', () => {
  it.each([
    [59, 'just now', 'just now'],
    [60, '1m ago', '1 minutes ago'],
    [3_599, '59m ago', '59 minutes ago'],
    [3_600, '1h ago', '1 hours ago'],
    [86_399, '23h ago', '23 hours ago'],
    [86_400, '1d ago', '1 days ago'],
    [604_799, '6d ago', '6 days ago'],
  ])('an age of %s s', (age, short, long) => {
    expect(shortRelativeTime(NOW - age, 'us', NOW)).toBe(short);
    expect(longRelativeTime(NOW - age, NOW)).toBe(long);
  });

  it('older than a week shows a date', () => {
    expect(shortRelativeTime(NOW - 604_800, 'us', NOW)).toMatch(/^Nov \d+, 2023$/);
    expect(shortRelativeTime(NOW - 604_800, 'us-time', NOW)).toMatch(/^Nov \d+, 2023, \d\d:\d\d/);
  });

  it.each([
    ['a'.repeat(16), 10, 'a'.repeat(16)],
    ['0123456789abcdefXYZ', 10, '0123456789...defXYZ'],
    ['0123456789abcdefXYZ', 8, '01234567...defXYZ'],
  ] as const)('shortAddress(%s, %s)', (text, head, shown) => {
    expect(shortAddress(text, head)).toBe(shown);
  });

  it.each([
    [0, 100, 'fresh'],
    [0.24, 76, 'fresh'],
    [0.25, 75, 'aging'],
    [0.74, 26, 'aging'],
    [0.75, 25, 'decaying'],
    [1, 0, 'decaying'],
  ])('survival at decay %s', (decay, percent, tone) => {
    expect(survivalOf(decay)).toMatchObject({ percent, tone });
  });

  it('page routes keep the content id readable and encode the rest', () => {
    expect(pagePath('sp1abc', 'sha256:00ff')).toBe('/ns/sp1abc/page/sha256:00ff');
    expect(pagePath('a/b', 'x?y')).toBe('/ns/a%2Fb/page/x%3Fy');
  });
});
