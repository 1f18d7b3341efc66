// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { BODY_TOO_LONG, NEED_IDENTITY, NEED_SPACE, TITLE_TOO_LONG, composeRefusal, imageSizeText, type ComposeInput } from './compose';

const ok: ComposeInput = { title: 'A title', body: 'A body', hasIdentity: true, spaceId: 'sp1abc', isSponsored: null };

describe('a post before any work is spent', () => {
  it.each<[string, Partial<ComposeInput>, string | null]>([
    ['a blank title', { title: '   ' }, 'blank'],
    ['a blank body', { body: '\n\n' }, 'blank'],
    ['no identity', { hasIdentity: false }, NEED_IDENTITY],
    ['no space', { spaceId: '' }, NEED_SPACE],
    [
      'an unsponsored identity',
      { isSponsored: false },
      'You need a sponsor before you can post. Open "Get Sponsored" to redeem an invite or request sponsorship — no proof-of-work is spent until then.',
    ],
    ['a sponsorship not yet known', { isSponsored: null }, null],
    ['a sponsored identity', { isSponsored: true }, null],
    ['a title over 256 characters', { title: 'x'.repeat(257) }, TITLE_TOO_LONG],
    ['a body over 4096 characters', { body: 'x'.repeat(4097) }, BODY_TOO_LONG],
    ['a title and body at their limits', { title: 'x'.repeat(256), body: 'y'.repeat(4096) }, null],
  ])('%s', (_name, change, expected) => {
    expect(composeRefusal({ ...ok, ...change })).toBe(expected);
  });

  it('words an image of 1.5 MB as 1.50MB', () => {
    expect(imageSizeText(1.5 * 1024 * 1024)).toBe('This image is 1.50MB,');
  });
});
