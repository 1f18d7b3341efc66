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

import { lastMiningRate, subscribeMiningRate } from './miningRate';

export * from './miningRate';

/** The last run's rate, following every run that ends or reports. */
export function useLastMiningRate(): number | null {
  return useSyncExternalStore(subscribeMiningRate, lastMiningRate, lastMiningRate);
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
 * The estimate for a proof at `difficulty` from the rate measured on this
 * machine, in words ("~2 seconds"), or null while it has mined nothing yet:
 * a figure from anywhere else would only mislead.
 */
export function useMiningEstimate(difficulty: number): string | null {
  const seconds = expectedMiningSeconds(difficulty, useLastMiningRate());
  return seconds === null ? null : formatMiningDuration(seconds);
}

/** A hint that proof of work is needed, with the estimate in brackets when there is one. */
export function miningHintText(lead: string, estimate: string | null): string {
  return estimate === null ? lead : `${lead} (${estimate})`;
}

/** The hint of a view: `lead`, and the measured estimate for `difficulty` when there is one. */
export function useMiningHintText(lead: string, difficulty: number): string {
  return miningHintText(lead, useMiningEstimate(difficulty));
}
