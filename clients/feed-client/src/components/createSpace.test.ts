import { describe, expect, it, vi } from 'vitest';

import { spaceCreationParams } from './CreateSpaceModal';

describe('creating a space', () => {
  it('signs "space:" + name + ":" + the proof\'s own seconds, never a fresh clock reading', async () => {
    vi.useFakeTimers({ now: 1_800_000_000_000 });
    try {
      const signed: string[] = [];
      const signer = {
        sign: async (message: Uint8Array) => {
          signed.push(new TextDecoder().decode(message));
          return new Uint8Array(64).fill(0xab);
        },
      };
      const proof = { pow_nonce: 42, pow_difficulty: 8, pow_nonce_space: 'ee'.repeat(8), pow_hash: 'cd'.repeat(32), timestamp: 1_700_000_123 };
      const params = await spaceCreationParams('Herbs', 'ab'.repeat(32), proof, signer);
      expect(signed).toEqual(['space:Herbs:1700000123']);
      expect(params).toEqual({
        name: 'Herbs',
        creator_id: 'ab'.repeat(32),
        pow_nonce: 42,
        pow_difficulty: 8,
        pow_nonce_space: proof.pow_nonce_space,
        pow_hash: proof.pow_hash,
        signature: 'ab'.repeat(64),
        timestamp: 1_700_000_123,
      });
    } finally {
      vi.useRealTimers();
    }
  });

  it('fails without a signature', async () => {
    const proof = { pow_nonce: 1, pow_difficulty: 8, pow_nonce_space: '00', pow_hash: '00', timestamp: 1 };
    await expect(spaceCreationParams('Herbs', 'ab'.repeat(32), proof, { sign: async () => null })).rejects.toThrow('Failed to sign');
  });
});
