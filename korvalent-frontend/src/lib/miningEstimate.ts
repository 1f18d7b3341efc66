// How long an action proof of work takes here. One attempt is one Argon2id
// evaluation over 8 MiB, whose cost depends on the machine and on what else
// it runs (a few hundred a second on idle cores, far fewer on a busy or
// small machine), so no fixed rate says anything. The estimate comes from
// the rate measured while mining, and before a run's first progress from
// the rate of the last run; with neither there is no estimate.
//
// A proof is found at random: after n attempts at difficulty d the chance
// that one was found is 1 - e^(-n / 2^d), and the expected remaining time is
// the same at every moment. That chance is what the progress bar shows.
import { useSyncExternalStore } from 'react';

import type { MiningProgress } from './actionPow';

/** Where the last run's rate is kept across page loads (this client's own key). */
export const MINING_RATE_KEY = 'korvalent-action-pow-rate';

/** Fewer attempts than this say too little about the pace to be kept. */
const MIN_ATTEMPTS = 8;

let lastRate: number | null | undefined;
const listeners = new Set<() => void>();

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** Attempts per second of `progress`, or null while it has none to tell. */
export function measuredRate(progress: Pick<MiningProgress, 'attempts' | 'elapsedMs'>): number | null {
  const { attempts, elapsedMs } = progress;
  return attempts > 0 && elapsedMs > 0 ? (attempts * 1000) / elapsedMs : null;
}

/** The rate of the last action proof of work on this machine, or null. */
export function lastMiningRate(): number | null {
  if (lastRate === undefined) {
    const stored = Number(storage()?.getItem(MINING_RATE_KEY) ?? NaN);
    lastRate = Number.isFinite(stored) && stored > 0 ? stored : null;
  }
  return lastRate;
}

/** Keeps the pace of a run (in progress or finished) for the estimates that follow. */
export function recordMiningRate(progress: Pick<MiningProgress, 'attempts' | 'elapsedMs'>): void {
  if (progress.attempts < MIN_ATTEMPTS) return;
  const rate = measuredRate(progress);
  if (rate === null || rate === lastRate) return;
  lastRate = rate;
  try {
    storage()?.setItem(MINING_RATE_KEY, String(rate));
  } catch {
    // Comfort only: the next page load has no estimate before its first run.
  }
  listeners.forEach((listener) => listener());
}

/** Forgets the kept rate (tests, and a user clearing the page's data). */
export function forgetMiningRate(): void {
  lastRate = null;
  storage()?.removeItem(MINING_RATE_KEY);
  listeners.forEach((listener) => listener());
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The last run's rate, following every run that ends or reports. */
export function useLastMiningRate(): number | null {
  return useSyncExternalStore(subscribe, lastMiningRate, lastMiningRate);
}

/** Expected seconds for a proof at `difficulty` at `rate` attempts per second. */
export function expectedMiningSeconds(difficulty: number, rate: number | null): number | null {
  return rate && rate > 0 ? 2 ** difficulty / rate : null;
}

/** The chance (0 to 1) that a proof at `difficulty` was found within `attempts`. */
export function foundChance(attempts: number, difficulty: number): number {
  return attempts > 0 ? 1 - Math.exp(-attempts / 2 ** difficulty) : 0;
}

/** "~8 seconds", "~3 minutes", "~2 hours": the estimate in a sentence. */
export function formatMiningDuration(seconds: number): string {
  const unit = (n: number, one: string) => `~${n} ${one}${n === 1 ? '' : 's'}`;
  if (seconds < 60) return unit(Math.max(1, Math.round(seconds)), 'second');
  if (seconds < 3_600) return unit(Math.round(seconds / 60), 'minute');
  return unit(Math.round(seconds / 3_600), 'hour');
}

/**
 * The estimate for a proof at `difficulty` from the last run's rate, in
 * words, or `fallback` while this machine has mined nothing yet.
 */
export function useMiningHint(difficulty: number, fallback: string): string {
  const seconds = expectedMiningSeconds(difficulty, useLastMiningRate());
  return seconds === null ? fallback : formatMiningDuration(seconds);
}
