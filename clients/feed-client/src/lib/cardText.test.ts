// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { decayView, relativeTime, shortAuthorId } from './cardText';

const NOW = 1_700_000_000_000;

describe('card texts', () => {
  it.each([
    [NOW - 59_000, 'now'],
    [NOW - 60_000, '1m'],
    [NOW - 3_599_000, '59m'],
    [NOW - 3_600_000, '1h'],
    [NOW - 86_400_000, '1d'],
    [NOW - 604_800_000, '1w'],
    [NOW - 2_592_000_000, '1mo'],
    [(NOW - 7_200_000) / 1000, '2h'],
  ])('%d is %s ago, in seconds or milliseconds alike', (createdAt, text) => {
    expect(relativeTime(createdAt, NOW)).toBe(text);
  });

  it('shortens long ids and names the decay states', () => {
    expect(shortAuthorId('a'.repeat(16))).toBe('a'.repeat(16));
    expect(shortAuthorId('0123456789abcdef0123')).toBe('01234567...0123');
    expect(decayView('stale')).toEqual({ label: 'Stale', percent: 40 });
    expect(decayView('whatever')).toEqual({ label: 'Unknown', percent: 50 });
  });
});
