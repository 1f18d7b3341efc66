// The pace of this machine's last action proof of work, kept across page
// loads: the store under the estimates (pow/miningEstimate), apart from
// React so that the page's miner can feed it.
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

export function subscribeMiningRate(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
