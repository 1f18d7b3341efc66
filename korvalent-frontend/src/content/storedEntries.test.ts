// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

import { createStoredEntries } from './storedEntries';

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('stored entries', () => {
  it('"sc:" entries keep their lifetime and a damaged value is a miss', () => {
    let now = 1_000;
    const entries = createStoredEntries({ storage: localStorage, now: () => now });
    entries.set('spaces', [1, 2], 5_000);
    expect(JSON.parse(localStorage.getItem('sc:spaces')!)).toEqual({ data: [1, 2], timestamp: 1_000, ttl: 5_000 });
    entries.set('forever', 'x');
    expect(JSON.parse(localStorage.getItem('sc:forever')!)).toEqual({ data: 'x', timestamp: 1_000 });
    now = 7_000;
    expect(entries.get('spaces')).toBeNull();
    expect(localStorage.getItem('sc:spaces')).toBeNull();
    expect(entries.get('forever')).toBe('x');
    localStorage.setItem('sc:bad', '{oops');
    expect(entries.get('bad')).toBeNull();
  });

  it('a store that refuses every call, or none at all, is a miss and never throws', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const refusing = {
      getItem: () => {
        throw new DOMException('denied', 'SecurityError');
      },
      setItem: () => {
        throw new DOMException('full', 'QuotaExceededError');
      },
      removeItem: () => {},
    } as unknown as Storage;
    for (const storage of [refusing, null]) {
      const entries = createStoredEntries({ storage });
      expect(() => entries.set('spaces', [1], 5_000)).not.toThrow();
      expect(entries.get('spaces')).toBeNull();
    }
  });
});
