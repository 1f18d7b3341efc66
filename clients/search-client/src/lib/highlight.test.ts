// @vitest-environment node
// Highlighting and the cards' display formats.
import { describe, expect, it } from 'vitest';

import { PARTS_CASES } from './highlight-cases.ts';
import { avatarColor, avatarInitials, formatCount, highlightToReactParts, isEncryptedContent, relativeTime, shortId } from './highlight.ts';

describe('highlightToReactParts', () => {
  it.each(PARTS_CASES.map((c) => [c.name, c] as const))('%s', (_, { text, terms, phrases, expected }) => {
    expect(highlightToReactParts(text, terms, phrases)).toEqual(expected);
  });

  it('gives back the whole text, in order, for random texts and terms', () => {
    let seed = 7;
    const random = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2 ** 31), seed % n);
    const alphabet = 'aAbB .*("İ';
    for (let round = 0; round < 2000; round++) {
      const word = (n: number) => Array.from({ length: n }, () => alphabet[random(alphabet.length)]).join('');
      const text = word(random(30));
      const parts = highlightToReactParts(text, [word(1 + random(3)), word(2)], [word(1 + random(4))]);
      expect(parts.map((p) => p.text).join('')).toBe(text);
      expect(parts.every((p) => p.text.length > 0)).toBe(true);
    }
  });
});

describe('display formats', () => {
  const now = 1_700_000_000_000;
  const s = now / 1000;
  it.each([
    [s - 59, 'just now'],
    [s - 60, '1 min ago'],
    [s - 3_599, '59 min ago'],
    [s - 3_600, '1 hours ago'],
    [s - 86_400 * 6, '6 days ago'],
    [s - 604_800 * 3, '3 weeks ago'],
    [s - 2_592_000 * 11, '11 months ago'],
    [s - 31_536_000 * 2, '2 years ago'],
  ])('relative time of %i', (createdAt, text) => {
    expect(relativeTime(createdAt, now)).toBe(text);
  });

  it.each([
    [999, '999'],
    [1_500, '1.5K'],
    [2_500_000, '2.5M'],
  ])('count %i', (n, text) => expect(formatCount(n)).toBe(text));

  it('shortens ids longer than 16 characters', () => {
    expect(shortId('0123456789abcdef')).toBe('0123456789abcdef');
    expect(shortId('0123456789abcdefXYZW')).toBe('01234567...XYZW');
  });

  it('colours and letters an avatar from its id', () => {
    expect(avatarInitials('vx1qz9abc')).toBe('QZ');
    expect(avatarColor('a')).toBe('hsl(97, 55%, 45%)');
    expect(avatarColor('vx1qz9abc')).toBe(avatarColor('vx1qz9abc'));
    expect(avatarColor('x'.repeat(200))).toMatch(/^hsl\(\d{1,3}, 55%, 45%\)$/);
  });

  it('knows both envelopes of encrypted content', () => {
    expect(isEncryptedContent('[PRIVATE:v1:abc]')).toBe(true);
    expect(isEncryptedContent('[ENCRYPTED:v1:abc]')).toBe(true);
    expect(isEncryptedContent('see [PRIVATE:v1:')).toBe(false);
  });
});
