// Progress of an identity proof-of-work run: figures, a bar capped below
// 100 % (the run ends when it ends, not at 2^difficulty), an estimate and
// a tip. The forum's variant assumes its faster miner and turns the bar
// indeterminate near the end.
import { useState, type ReactNode } from 'react';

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
  /** 'forum': 500,000 attempts per second and an indeterminate bar from 95 %. */
  variant?: 'package' | 'forum';
}

export function formatMiningEstimate(seconds: number): string {
  if (seconds < 60) return `~${Math.round(seconds)}s`;
  if (seconds < 3_600) return `~${Math.round(seconds / 60)}m`;
  return `~${Math.round(seconds / 3_600)}h`;
}

export function PowProgress({ attempts, elapsedMs, difficulty, onCancel, variant = 'package' }: PowProgressProps): ReactNode {
  const [tip] = useState(() => POW_TIPS[Math.floor(Math.random() * POW_TIPS.length)]);
  const expected = 2 ** difficulty;
  const raw = (attempts / expected) * 100;
  const progress = Math.min(raw, 95);
  const seconds = elapsedMs / 1000;
  const rate = seconds > 0 ? Math.round(attempts / seconds) : 0;
  const hashRate = variant === 'forum' ? 500_000 : 50_000;
  const indeterminate = variant === 'forum' && raw >= 95;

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
      <p>Estimated time: {formatMiningEstimate(expected / hashRate)}</p>
      <p>Did you know? {tip}</p>
      <button type="button" className="kv-button" onClick={onCancel}>
        Cancel Mining
      </button>
    </div>
  );
}
