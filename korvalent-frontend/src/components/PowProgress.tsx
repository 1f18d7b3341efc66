// Progress of a proof-of-work run: figures, a bar for the chance that a
// proof was found by now, an estimate from the measured pace and a tip. The
// forum's variant turns the bar indeterminate once a proof is very likely
// overdue, rather than hold a nearly full bar for long.
import { useState, type ReactNode } from 'react';

import { expectedMiningSeconds, foundChance, measuredRate, useLastMiningRate } from '../pow/miningEstimate';

export const POW_TIPS = [
  'This proof-of-work prevents spam without needing moderators.',
  'Every post costs compute, making advertising economically irrational.',
  "You're not just waiting - you're defending the network.",
  'Continue browsing while mining by opening threads in new tabs.',
  'The mining process uses your CPU to find a hash with specific properties.',
  'Once complete, your identity will be valid across the entire network.',
  'Korvalent uses Ed25519 signatures for cryptographic identity.',
  'Your private key never leaves your browser.',
] as const;

export interface PowProgressProps {
  attempts: number;
  elapsedMs: number;
  difficulty: number;
  onCancel(): void;
  /** 'indeterminate-near-end': an indeterminate bar from a 95 % chance on. */
  variant?: 'package' | 'indeterminate-near-end';
  /**
   * Attempts per second to estimate from before this run reports its own:
   * by default the last action proof of work's; null for a kind of work
   * whose pace that rate does not tell (the identity's SHA-256 puzzle).
   */
  lastRate?: number | null;
}

export function formatMiningEstimate(seconds: number): string {
  if (seconds < 60) return `~${Math.round(seconds)}s`;
  if (seconds < 3_600) return `~${Math.round(seconds / 60)}m`;
  return `~${Math.round(seconds / 3_600)}h`;
}

export function PowProgress({ attempts, elapsedMs, difficulty, onCancel, variant = 'package', lastRate }: PowProgressProps): ReactNode {
  const [tip] = useState(() => POW_TIPS[Math.floor(Math.random() * POW_TIPS.length)]);
  const keptRate = useLastMiningRate();
  const chance = foundChance(attempts, difficulty) * 100;
  const progress = Math.min(chance, 95);
  const seconds = elapsedMs / 1000;
  const rate = seconds > 0 ? Math.round(attempts / seconds) : 0;
  const estimate = expectedMiningSeconds(difficulty, measuredRate({ attempts, elapsedMs }) ?? (lastRate === undefined ? keptRate : lastRate));
  const indeterminate = variant === 'indeterminate-near-end' && chance >= 95;

  return (
    <div className="korvalent-pow-progress">
      <h3>Mining Proof-of-Work</h3>
      <div className="korvalent-pow-figures">
        <div>
          <strong>{attempts.toLocaleString()}</strong> <span>Attempts</span>
        </div>
        <div>
          <strong>{seconds.toFixed(1)}s</strong> <span>Elapsed</span>
        </div>
        <div>
          <strong>{rate.toLocaleString()}</strong> <span>Hashes/sec</span>
        </div>
      </div>
      {indeterminate ? (
        <div role="progressbar" className="korvalent-pow-bar indeterminate" aria-label="Mining in progress, almost done..." />
      ) : (
        <div
          role="progressbar"
          className="korvalent-pow-bar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={progress}
          aria-label={`Mining progress: ${Math.round(progress)}%`}
        >
          <div style={{ width: `${progress}%` }} />
        </div>
      )}
      {estimate !== null && <p>Estimated time: {formatMiningEstimate(estimate)}</p>}
      <p>Did you know? {tip}</p>
      <button type="button" className="kv-button" onClick={onCancel}>
        Cancel Mining
      </button>
    </div>
  );
}
