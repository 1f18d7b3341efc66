// Test tools of the reading hooks: the provider's state set by the test, a
// transport that answers from a script, answers held back until a test
// releases them, and fake-time steps.
import { notifyManager } from '@tanstack/react-query';
import { act } from '@testing-library/react';
import { vi } from 'vitest';

import { getNodeQueryClient } from '../../reads/nodeQueries';
import type { KorvalentRpc } from '../../rpc/rpc';
import type { RpcContextValue } from '../../providers/RpcProvider';
import type { ContentResult } from '../../types/node';

/**
 * The connection `connect()` set. A client's test hands it down with
 * `<TestRpcProvider value={double.context}>` (from "korvalent-frontend/testing");
 * the runtime's own suites mock its provider with
 * `vi.mock('<path to>/providers/RpcProvider', async (original) => (await import('<path to>/contentTestKit')).rpcDouble(original))`.
 */
export const double: { context: RpcContextValue } = {
  context: { rpc: null, connected: false },
};

export async function rpcDouble(original: <T>() => Promise<T>) {
  const real = await original<typeof import('../../providers/RpcProvider')>();
  return { ...real, useRpc: () => double.context };
}

// The cache tells the views of an answer in the same turn, so a fake-time
// step shows what fell due without a further timer.
notifyManager.setScheduler(queueMicrotask);

/** An empty cache of node reads. */
export function resetReads(): void {
  getNodeQueryClient().clear();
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
    call: async (method: string, params: Record<string, unknown> = {}): Promise<unknown> => {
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
