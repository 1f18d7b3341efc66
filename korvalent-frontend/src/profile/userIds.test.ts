import { beforeAll, describe, expect, it } from 'vitest';

import { initWasmForNode } from '../testing/wasm-node';
import { sameUserId, userIdKey } from './userIds';

describe('user ids compared normalised', () => {
  let hex: string;
  let address: string;
  beforeAll(async () => {
    const wasm = await initWasmForNode();
    const pair = new wasm.WasmKeypair();
    hex = Array.from(pair.publicKey(), (b) => b.toString(16).padStart(2, '0')).join('');
    address = pair.address();
  });

  it('reduces an address and its key in either case to one key', () => {
    expect(userIdKey(address)).toBe(hex);
    expect(userIdKey(hex.toUpperCase())).toBe(hex);
    expect(sameUserId(address, hex.toUpperCase())).toBe(true);
    expect(sameUserId(address, 'ab'.repeat(32))).toBe(false);
    expect(sameUserId('', '')).toBe(false);
    expect(userIdKey(' Someone ')).toBe('someone');
  });
});
