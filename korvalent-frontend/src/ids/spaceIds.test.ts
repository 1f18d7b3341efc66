import { describe, expect, it } from 'vitest';

import { decodeSpaceId, encodeSpaceId, sameSpaceId, spaceIdKey, spaceIdToBech32, spaceIdToHex } from './spaceIds';

describe('space id forms', () => {
  it('round-trips hex and "sp1" and compares either form', () => {
    for (const hex of ['04' + '00'.repeat(15), '01' + 'ff'.repeat(15), '0304050607080910111213141516171a']) {
      const sp = spaceIdToBech32(hex)!;
      expect(sp).toMatch(/^sp1[02-9ac-hj-np-z]+$/);
      expect(spaceIdToHex(sp)).toBe(hex);
      expect(spaceIdToHex(sp.toUpperCase())).toBe(hex);
      expect(sameSpaceId(sp, hex.toUpperCase())).toBe(true);
      expect(spaceIdKey(` ${sp} `)).toBe(hex);
    }
  });

  it.each([
    ['a damaged checksum', (sp: string) => sp.slice(0, -1) + (sp.endsWith('q') ? 'p' : 'q')],
    ['mixed case', (sp: string) => sp.slice(0, 5) + sp.slice(5).toUpperCase()],
    ['another prefix', (sp: string) => 'vx' + sp.slice(2)],
    ['a short id', () => encodeSpaceIdShort()],
  ])('refuses %s', (_name, damage) => {
    const sp = encodeSpaceId(Uint8Array.from({ length: 16 }, (_, i) => i * 7));
    expect(decodeSpaceId(damage(sp))).toBeNull();
  });

  it('is not fooled by other texts', () => {
    expect(spaceIdToHex('zz'.repeat(16))).toBeNull();
    expect(spaceIdToHex('ab'.repeat(17))).toBeNull();
    expect(sameSpaceId('x', null)).toBe(false);
  });
});

/** A Bech32m text with a valid checksum over 15 bytes: not a space id. */
function encodeSpaceIdShort(): string {
  const full = encodeSpaceId(new Uint8Array(16));
  return full.slice(0, -8);
}
