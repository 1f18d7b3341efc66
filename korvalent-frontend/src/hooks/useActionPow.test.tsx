// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { ActionType } from '../lib/actionPow';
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
});
