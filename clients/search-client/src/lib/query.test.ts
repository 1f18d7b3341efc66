// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';

import { HIGHLIGHT_CASES, QUERY_CASES, QUERY_NOW } from './query-cases.ts';
import { getHighlightTerms, parseQuery, passesClientFilters } from './query.ts';

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('parseQuery', () => {
  it.each(QUERY_CASES.map((c) => [c.name, c] as const))('%s', (_, { query, expected }) => {
    expect(parseQuery(query, QUERY_NOW)).toEqual(expected);
  });

  it('reads the relative date forms before the platform\'s lenient date parser', () => {
    // An engine whose parser reads anything as some date must not change them.
    const real = parseQuery('after:7d before:today', QUERY_NOW);
    vi.spyOn(Date, 'parse').mockReturnValue(0);
    expect(parseQuery('after:7d before:today', QUERY_NOW)).toEqual(real);
    expect(Date.parse).not.toHaveBeenCalled();
  });

  it('reads the clock when no moment is given', () => {
    vi.useFakeTimers();
    vi.setSystemTime(QUERY_NOW);
    expect(parseQuery('before:1d').before).toBe(Math.trunc(QUERY_NOW.getTime() / 1000) - 86_400);
  });

  it('never throws on random mixes of its syntax', () => {
    const pieces = ['"', '-', ':', '*', '(', ')', ' ', 'or', 'OR', 'author', 'type', 'replies', 'before', 'after', 'has', '<', '>=', '7d', 'x', '\t', 'constructor', '__proto__'];
    let seed = 40;
    const random = (): number => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
    for (let n = 0; n < 5000; n++) {
      let text = '';
      for (let k = Math.floor(random() * 30); k > 0; k--) text += pieces[Math.floor(random() * pieces.length)];
      const parsed = parseQuery(text, QUERY_NOW);
      expect(parsed.terms.every((t) => t !== '' && !/\s/.test(t))).toBe(true);
      expect(parsed.type === undefined || ['space', 'thread', 'reply', 'user'].includes(parsed.type)).toBe(true);
    }
  });
});

describe('getHighlightTerms', () => {
  it.each(HIGHLIGHT_CASES.map((c) => [c.name, c] as const))('%s', (_, { query, expected }) => {
    expect(getHighlightTerms(parseQuery(query, QUERY_NOW))).toEqual(expected);
  });
});

describe('passesClientFilters', () => {
  const query = parseQuery('rust -spam -Crypto replies:<5 reactions:2', QUERY_NOW);

  it.each([
    ['a result without excluded terms and within the bounds', { text: 'Rust tips', replies: 4, reactions: 2 }, true],
    ['an excluded term anywhere in the text, any case', { text: 'Buy SPAMMY things', replies: 0, reactions: 9 }, false],
    ['the second excluded term', { text: 'about cryptocurrency', replies: 1, reactions: 3 }, false],
    ['five replies are not fewer than five', { text: 'Rust', replies: 5, reactions: 2 }, false],
    ['too few reactions', { text: 'Rust', replies: 0, reactions: 1 }, false],
    ['a result without counts (a space, a user)', { text: 'Rustaceans' }, true],
  ])('%s', (_, result, passes) => {
    expect(passesClientFilters(query, result)).toBe(passes);
  });
});
