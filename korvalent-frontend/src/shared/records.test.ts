import { describe, expect, it } from 'vitest';

import { isPostItem, toUnixSeconds } from './records';

describe('node records', () => {
  it('reads times that may be milliseconds as seconds', () => {
    expect(toUnixSeconds(1_700_000_000_000)).toBe(1_700_000_000);
    expect(toUnixSeconds(1_700_000_000)).toBe(1_700_000_000);
    expect(toUnixSeconds(1_700_000_000_999)).toBe(1_700_000_000);
  });

  it.each([
    [{ content_type: 'Post', parent_id: 'sha256:aa' }, true],
    [{ content_type: 'Engage', parent_id: null }, true],
    [{ content_type: 'Reply', parent_id: null }, false],
    [{ content_type: 'Engage', parent_id: 'sha256:aa' }, false],
  ])('isPostItem(%o) is %s', (item, expected) => {
    expect(isPostItem(item)).toBe(expected);
  });
});
