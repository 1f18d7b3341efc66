import { describe, expect, it } from 'vitest';

import { shortAddress } from './StatusBar';
import { gridFit } from './windowFit';

describe('gridFit', () => {
  it.each([
    [1, 1, 1],
    [2, 2, 1],
    [4, 2, 2],
    [5, 3, 2],
    [10, 4, 3],
  ])('%i tiles make %i columns and %i rows', (tiles, cols, rows) => {
    expect(gridFit(tiles, 120, 125, 39)).toMatchObject({ cols, rows });
  });

  it('sizes five 120 x 125 tiles under a 39 px bar to 464 x 373, rounding fractions up', () => {
    expect(gridFit(5, 120, 125, 39)).toMatchObject({ width: 464, height: 373 });
    expect(gridFit(1, 120.2, 125.1, 38.5)).toMatchObject({ width: 185, height: 228 });
  });
});

describe('shortAddress', () => {
  it.each([
    ['vx1234567890abcd', 'vx1234567890abcd'],
    ['vx1234567890abcde', 'vx123456...0abcde'],
  ])('%s', (address, shown) => {
    expect(shortAddress(address)).toBe(shown);
  });
});
