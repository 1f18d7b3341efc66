// The lines under a writing form: the mining display with its cancel while
// mining, the end of a cancelled or failed mining, the form's error and the
// submission under way.
import { miningFailureText, PowProgress, revealInScroller, type ActionPowValue } from 'korvalent-frontend';
import { useEffect, useRef, type ReactNode } from 'react';

export const MINING_CANCELLED_TEXT = 'Mining cancelled.';
export const MINING_ERROR_TEXT = 'An error occurred. Please try again.';
export const SUBMITTING_TEXT = 'Submitting to network...';

export interface MiningStatusProps {
  pow: Pick<ActionPowValue, 'state' | 'progress' | 'cancel' | 'error'>;
  /** The bits the action is mined at. */
  difficulty: number;
  error: string | null;
  submitting: boolean;
}

export function MiningStatus({ pow, difficulty, error, submitting }: MiningStatusProps): ReactNode {
  const display = useRef<HTMLDivElement>(null);
  // Brought into view when mining starts, so that a long form does not hide it.
  useEffect(() => {
    if (pow.state === 'mining') revealInScroller(display.current, { block: 'nearest', behavior: 'smooth' });
  }, [pow.state]);
  return (
    <>
      <div ref={display} className="forum-composer-mining">
        {pow.state === 'mining' && (
          <PowProgress
            attempts={pow.progress.attempts}
            elapsedMs={pow.progress.elapsedMs}
            difficulty={difficulty}
            onCancel={pow.cancel}
            variant="indeterminate-near-end"
          />
        )}
      </div>
      {pow.state === 'cancelled' && <p className="forum-composer-note">{MINING_CANCELLED_TEXT}</p>}
      {pow.state === 'error' && (
        <p className="kv-error-text" role="alert">
          {miningFailureText(pow.error, MINING_ERROR_TEXT)}
        </p>
      )}
      {error && (
        <p className="kv-error-text forum-composer-error" role="alert">
          {error}
        </p>
      )}
      {submitting && (
        <p className="forum-composer-note" role="status">
          {SUBMITTING_TEXT}
        </p>
      )}
    </>
  );
}
