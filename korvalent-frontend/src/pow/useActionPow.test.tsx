// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { ActionType } from './actionPow';
import { configureActionPowPool, type FromWorker, type ToWorker, type WorkerLike } from './actionPowWorker';
import { forgetMiningRate, lastMiningRate } from './miningEstimate';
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

  it('mines in the page pool without being told to, and keeps the pace the pool reports for the estimates', async () => {
    forgetMiningRate();
    // How many attempts a proof takes is chance: these workers say they took 300 in 1.5 s.
    const mined: ToWorker[] = [];
    configureActionPowPool({
      poolSize: 2,
      createWorker: () => {
        const worker: WorkerLike = {
          onmessage: null,
          onerror: null,
          postMessage: (m) => {
            mined.push(m);
            if (m.type !== 'mine' || m.startNonce !== 0n) return;
            queueMicrotask(() => {
              worker.onmessage?.({ data: { type: 'progress', id: m.id, attempts: 300, elapsedMs: 1_500, hashRate: 200 } } as MessageEvent<FromWorker>);
              worker.onmessage?.({ data: { type: 'result', id: m.id, nonce: '0', hash: new Uint8Array(32) } } as MessageEvent<FromWorker>);
            });
          },
        };
        return worker;
      },
    });
    const { result } = renderHook(() => usePostPow(quiet));
    await act(async () => {
      await result.current.minePost('hello', author);
    });
    expect(mined.filter((m) => m.type === 'mine')).toHaveLength(2);
    expect(result.current.state).toBe('complete');
    expect(lastMiningRate()).toBe(200);
    forgetMiningRate();
    configureActionPowPool({});
  });
});
