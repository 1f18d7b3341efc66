// The forum's on-page fallback miner must give the event loop a task turn:
// an Argon2id that settles through microtasks alone (as a cached WebAssembly
// instance does) would otherwise starve every click and timer, and "cancel"
// could never land. The hash is replaced here by such a one, which
// "finds" a solution after 100,000 attempts so that a miner that never
// yields fails the test instead of hanging it.
import { describe, expect, it, vi } from 'vitest';

import { ActionType, serializeChallenge, TESTNET_CONFIG, type PoWChallenge } from './actionPow';
import { createActionPowWorkerClient, runActionPowWorker, type FromWorker, type ToWorker } from './actionPowWorker';

vi.mock('./argon2id', () => {
  let calls = 0;
  return {
    // An input of action type 0 stands for a hash that fails without a message.
    argon2id: (password: Uint8Array) =>
      password[0] === 0 ? Promise.reject(new Error('')) : Promise.resolve(new Uint8Array(32).fill(++calls >= 100_000 ? 0 : 0xff)),
  };
});

const quiet = { warn() {}, error() {}, info() {} };

describe('forum fallback miner', () => {
  it('is cancelled by a flag that only a later task sets', async () => {
    const client = createActionPowWorkerClient({ logger: quiet });
    let cancelled = false;
    let reports = 0;
    const run = client.computePowViaWorker(
      {
        actionType: ActionType.Post,
        contentHash: new Uint8Array(32),
        authorId: new Uint8Array(32),
        timestamp: 1,
        difficulty: 1,
        nonceSpace: new Uint8Array(8),
      },
      TESTNET_CONFIG,
      // Mining is under way: from here only a task can set the flag.
      () => {
        if (++reports === 1) setTimeout(() => (cancelled = true), 0);
      },
      () => cancelled,
    );
    await expect(run.promise).rejects.toThrow('Mining cancelled');
    expect(reports).toBeGreaterThan(0);
  }, 20_000);
});

describe('action-pow worker', () => {
  it('answers a failure without a message with "Unknown mining error"', async () => {
    let deliver: ((event: { data: ToWorker }) => void) | undefined;
    const answers: FromWorker[] = [];
    runActionPowWorker({ postMessage: (m) => answers.push(m), addEventListener: (_type, listener) => (deliver = listener) });
    const failing: PoWChallenge = {
      actionType: 0 as ActionType,
      contentHash: new Uint8Array(32),
      authorId: new Uint8Array(32),
      timestamp: 1,
      difficulty: 1,
      nonceSpace: new Uint8Array(8),
    };
    deliver!({
      data: {
        type: 'mine',
        id: 'pow-1',
        serializedChallenge: serializeChallenge(failing),
        nonceSpace: failing.nonceSpace,
        difficulty: 1,
        config: TESTNET_CONFIG,
        startNonce: 0n,
      },
    });
    await vi.waitFor(() => expect(answers).toEqual([{ type: 'result', id: 'pow-1', error: 'Unknown mining error' }]));
  });
});
