// @vitest-environment jsdom
// The feed's batched identity miner against the real WebAssembly core.
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { initWasmForNode } from '../testing/wasm-node';
import type { KorvalentWasm } from '../wasm';
import { POW_BATCH_ATTEMPTS, usePow } from './usePow';

let wasm: KorvalentWasm;
afterEach(() => vi.restoreAllMocks());

describe('usePow before the core is loaded', () => {
  it('logs "[usePow] WASM not loaded" and ends in "error"', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = renderHook(() => usePow());
    act(() => result.current.mine(new Uint8Array(32), 8));
    expect(result.current.state).toBe('error');
    expect(logged).toHaveBeenCalledWith('[usePow] WASM not loaded');
  });
});

describe('usePow batched', () => {
  beforeAll(async () => {
    wasm = await initWasmForNode();
  });

  it('goes on from batch to batch: a 20-bit proof that verifies, counted in real attempts', async () => {
    const starts: bigint[] = [];
    const real = wasm.mineIdentityPowWithLimit.bind(wasm);
    vi.spyOn(wasm, 'mineIdentityPowWithLimit').mockImplementation((key, difficulty, limit, start) => {
      starts.push(start ?? 0n);
      return real(key, difficulty, limit, start);
    });
    const key = new Uint8Array(32).fill(0x5a);
    const { result } = renderHook(() => usePow({ batched: true }));
    result.current.mine(key, 20);
    // About a million attempts are expected; a loaded machine may take a while.
    await waitFor(() => expect(result.current.state).toBe('complete'), { timeout: 60_000, interval: 50 });

    const batch = BigInt(POW_BATCH_ATTEMPTS);
    expect(starts).toEqual(starts.map((_, i) => BigInt(i) * batch));
    const solution = result.current.solution!;
    const nonce = BigInt(solution.nonce);
    // Every nonce below the winning one was tried exactly once.
    expect(nonce / batch).toBe(BigInt(starts.length - 1));
    expect(result.current.attempts).toBe(Number(nonce) + 1);
    expect(wasm.verify_identity_pow(key, BigInt(solution.timestamp), nonce, 20)).toBe(true);
    expect(result.current.elapsedMs).toBe(solution.elapsedMs);
  });
});
