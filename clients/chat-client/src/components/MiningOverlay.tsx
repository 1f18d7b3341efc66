// The page's mining strip over the composer: the proof of work's progress
// while it runs, with a way to stop it (the entry then fails).
import type { ActionPowValue } from 'korvalent-frontend';
import type { ReactNode } from 'react';

export function MiningOverlay({ pow }: { pow: Pick<ActionPowValue, 'state' | 'progress' | 'cancel'> }): ReactNode {
  if (pow.state !== 'mining') return null;
  const seconds = Math.floor(pow.progress.elapsedMs / 1000);
  return (
    <div className="chat-mining" role="status">
      <span className="kv-spinner" aria-hidden="true" />
      <span>{`Mining proof-of-work… ${pow.progress.attempts.toLocaleString('en-US')} attempts, ${seconds}s`}</span>
      <button type="button" className="kv-button" onClick={() => pow.cancel()}>
        Cancel
      </button>
    </div>
  );
}
