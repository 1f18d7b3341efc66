// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { formatRelativeTime } from './time';

const NOW_MS = 1_800_000_000_500;
const now = Math.floor(NOW_MS / 1000);

describe('formatRelativeTime', () => {
  it.each([
    [59, 'just now'],
    [-120, 'just now'],
    [60, '1m ago'],
    [3_599, '59m ago'],
    [3_600, '1h ago'],
    [86_400, '1d ago'],
    [604_800, '1w ago'],
    [2_591_999, '4w ago'],
    [2_592_000, '1mo ago'],
    [31_104_000, '12mo ago'],
  ])('%i seconds ago gives %s', (ago, text) => {
    expect(formatRelativeTime(now - ago, NOW_MS)).toBe(text);
  });
});
