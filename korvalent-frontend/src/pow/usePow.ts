// The identity proof of work of a new key. The package's run mines in one
// piece 100 ms after it is asked to (the page is busy meanwhile, so a
// cancel counts only before it starts); the feed's runs in batches of
// 10,000 attempts, yielding between them, so a cancel takes effect at once;
// each batch goes on from the nonce after the last one's, so none repeats
// the work of another (the timestamp may move on between batches, which
// keeps every pair of timestamp and nonce new as well).
import { useCallback, useEffect, useRef, useState } from 'react';

import { getWasm, isWasmLoaded } from '../wasm/instance';
import { errorMessage } from '../rpc/rpcErrors';

export type PowState = 'idle' | 'initializing' | 'mining' | 'complete' | 'cancelled' | 'error';

export interface PowSolution {
  nonce: string;
  timestamp: string;
  elapsedMs: number;
}

export interface PowValue {
  state: PowState;
  solution: PowSolution | null;
  attempts: number;
  elapsedMs: number;
  mine(publicKey: Uint8Array, difficulty: number): void;
  cancel(): void;
  reset(): void;
}

export interface PowOptions {
  /** Mine in batches of `POW_BATCH_ATTEMPTS` (the feed). */
  batched?: boolean;
}

export const POW_START_DELAY_MS = 100;
export const POW_BATCH_ATTEMPTS = 10_000;

function isLimitError(error: unknown): boolean {
  const text = errorMessage(error, String(error));
  return text.includes('exceeded') || text.includes('attempts');
}

export function usePow(options: PowOptions = {}): PowValue {
  const batched = options.batched ?? false;
  const [state, setState] = useState<PowState>('idle');
  const [solution, setSolution] = useState<PowSolution | null>(null);
  const [attempts, setAttempts] = useState(0);
  const [elapsedMs, setElapsed] = useState(0);
  const cancelled = useRef(false);
  // Bumped by reset and unmount: a run of an older generation stops quietly.
  const generation = useRef(0);
  const running = useRef(false);
  useEffect(
    () => () => {
      generation.current++;
      cancelled.current = true;
    },
    [],
  );

  const mine = useCallback(
    (publicKey: Uint8Array, difficulty: number) => {
      if (!isWasmLoaded()) {
        console.error('[usePow] WASM not loaded');
        setState('error');
        return;
      }
      if (running.current) {
        console.warn('[usePow] Already mining');
        return;
      }
      running.current = true;
      cancelled.current = false;
      setSolution(null);
      setAttempts(0);
      setElapsed(0);
      setState('initializing');
      const run = generation.current;
      const live = () => run === generation.current;
      const finish = (next: PowState) => {
        running.current = false;
        if (live()) setState(next);
      };
      const key = Uint8Array.from(publicKey);

      setTimeout(() => {
        if (!live()) return void (running.current = false);
        if (cancelled.current) return finish('cancelled');
        setState('mining');
        const wasm = getWasm();
        if (!batched) {
          // Lets the "mining" state paint before the page is busy.
          setTimeout(() => {
            if (!live()) return void (running.current = false);
            try {
              const found = wasm.mine_identity_pow(key, difficulty);
              const result = { nonce: found.nonce.toString(), timestamp: found.timestamp.toString(), elapsedMs: found.elapsedMs };
              const tries = Number(found.attempts);
              found.free();
              if (!live()) return void (running.current = false);
              setSolution(result);
              setAttempts(tries);
              setElapsed(result.elapsedMs);
              finish('complete');
            } catch {
              finish('error');
            }
          }, 0);
          return;
        }
        const started = performance.now();
        let total = 0;
        let nextNonce = 0n;
        const batch = (): void => {
          if (!live()) return void (running.current = false);
          if (cancelled.current) return finish('cancelled');
          try {
            const found = wasm.mineIdentityPowWithLimit(key, difficulty, BigInt(POW_BATCH_ATTEMPTS), nextNonce);
            total += Number(found.attempts);
            const elapsed = performance.now() - started;
            const result = { nonce: found.nonce.toString(), timestamp: found.timestamp.toString(), elapsedMs: elapsed };
            found.free();
            setSolution(result);
            setAttempts(total);
            setElapsed(elapsed);
            finish('complete');
          } catch (error) {
            if (!isLimitError(error)) return finish('error');
            total += POW_BATCH_ATTEMPTS;
            nextNonce += BigInt(POW_BATCH_ATTEMPTS);
            setAttempts(total);
            setElapsed(performance.now() - started);
            setTimeout(batch, 0);
          }
        };
        batch();
      }, POW_START_DELAY_MS);
    },
    [batched],
  );

  const cancel = useCallback(() => {
    cancelled.current = true;
  }, []);
  const reset = useCallback(() => {
    cancelled.current = true;
    generation.current++;
    running.current = false;
    setSolution(null);
    setAttempts(0);
    setElapsed(0);
    setState('idle');
  }, []);

  return { state, solution, attempts, elapsedMs, mine, cancel, reset };
}
