// Test tools of the reading hooks: a transport that answers from a script,
// answers held back until a test releases them, and fake-time steps.
import { act } from '@testing-library/react';
import type { KorvalentRpc } from 'korvalent-frontend';
import { vi } from 'vitest';

export type Script = Record<string, (params: Record<string, unknown>) => unknown>;
export type Calls = [string, Record<string, unknown>][];

/** Unscripted methods fail as a node without them would. */
export function scripted(script: Script): { rpc: KorvalentRpc; calls: Calls; count(method: string): number } {
  const calls: Calls = [];
  const rpc = {
    call: async (method: string, params: Record<string, unknown> = {}) => {
      calls.push([method, params]);
      const answer = script[method];
      if (!answer) throw new Error('RPC Error -32601: Method not found');
      return answer(params);
    },
  } as unknown as KorvalentRpc;
  return { rpc, calls, count: (method) => calls.filter(([m]) => m === method).length };
}

export function held<T>(): { promise: Promise<T>; resolve(value: T): void } {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

/** Lets `ms` of fake time pass, with every answer and render that falls due. */
export async function elapse(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
