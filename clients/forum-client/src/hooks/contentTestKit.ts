// Test tools of the reading hooks: a transport that answers from a script,
// answers held back until a test releases them, and fake-time steps.
import { act } from '@testing-library/react';
import type { ContentResult, KorvalentRpc, MediaCache, RpcContextValue } from 'korvalent-frontend';
import { vi } from 'vitest';

/**
 * What the mocked runtime hands the hooks: a test sets the provider's state
 * and a fresh cache. Mock the runtime in a test file with
 * `vi.mock('korvalent-frontend', async (original) => (await import('./contentTestKit')).frontendDouble(original))`.
 */
export const double: { context: RpcContextValue; cache: MediaCache | null } = {
  context: { rpc: null, connected: false },
  cache: null,
};

export async function frontendDouble(original: <T>() => Promise<T>) {
  const real = await original<typeof import('korvalent-frontend')>();
  return {
    ...real,
    useRpc: () => double.context,
    getMediaCache: () => (double.cache ??= real.createMediaCache({ indexedDB: null, now: () => Date.now() })),
  };
}

/** A ready client on `rpc`. */
export function connect(rpc: KorvalentRpc): void {
  double.context = { rpc, connected: true, authReady: true };
}

/** A top-level post as the node lists it. */
export const contentItem = (id: string, body: string | null): ContentResult => ({
  content_id: id,
  content_type: 'Post',
  author_id: 'ab',
  space_id: 'sp1x',
  parent_id: null,
  created_at: 1_700_000_000_000,
  last_engagement: 1_700_000_000_000,
  title: null,
  body,
  engagement_count: 0,
});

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
