// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { ActionType } from '../lib/actionPow';
import type { ActionPowWorkerClient } from '../lib/actionPowWorker';
import { forgetMiningRate, lastMiningRate } from '../lib/miningEstimate';
import { usePostPow } from './useActionPow';

const quiet = { logger: { info() {}, warn() {} } };
const author = new Uint8Array(32).fill(3);

describe('useActionPow', () => {
  it('mines to "complete" with proof fields, and a cancel ends a run as "cancelled" with "Mining cancelled"', async () => {
    const { result } = renderHook(() => usePostPow(quiet));
    await act(async () => {
      await result.current.minePost('hello', author);
    });
    expect(result.current.state).toBe('complete');
    expect(result.current.solution?.challenge.actionType).toBe(ActionType.Post);
    expect(result.current.getRpcParams()?.pow_nonce_space).toMatch(/^[0-9a-f]{16}$/);

    let outcome: unknown;
    await act(async () => {
      const run = result.current.mine(ActionType.Post, new Uint8Array(1), author).catch((e: Error) => (outcome = e.message));
      // The run builds its challenge first, so this lands before any attempt.
      result.current.cancel();
      await run;
    });
    expect(outcome).toBe('Mining cancelled');
    expect(result.current.state).toBe('cancelled');
    expect(result.current.error).toBe('Mining cancelled');
    act(() => result.current.reset());
    expect(result.current).toMatchObject({ state: 'idle', solution: null, error: null });
    expect(result.current.getRpcParams()).toBeNull();
  });

  it('keeps the pace a run reports for the estimates of the next', async () => {
    forgetMiningRate();
    // How many attempts a proof takes is chance: this miner says it took 300 in 1.5 s.
    const miner: ActionPowWorkerClient = {
      computePowViaWorker: (challenge, _config, onProgress) => {
        onProgress?.({ attempts: 300, elapsedMs: 1_500, hashRate: 200 });
        return { id: 'pow-1', promise: Promise.resolve({ challenge, nonce: 0n, hash: new Uint8Array(32) }) };
      },
      cancelMining: () => {},
    };
    const { result } = renderHook(() => usePostPow({ ...quiet, worker: miner }));
    await act(async () => {
      await result.current.minePost('hello', author);
    });
    expect(lastMiningRate()).toBe(200);
    forgetMiningRate();
  });
});
