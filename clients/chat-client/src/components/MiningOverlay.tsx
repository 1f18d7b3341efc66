// The page's mining dialog: modal while a message's or a reaction's proof
// of work runs, with its attempts and time. A message's mining can be
// stopped (its entry then fails); a reaction's submission runs to its end,
// so it offers no way to stop it.
import { BACKDROP_STYLE, useDialogFocus } from 'korvalent-frontend';
import { useRef, type ReactNode } from 'react';

export const MINING_TITLE = 'Mining proof of work...';

export interface MiningProgressView {
  attempts: number;
  elapsedMs: number;
}

export interface MiningOverlayProps {
  /** What is being mined; null while nothing is. */
  mining: { progress: MiningProgressView; cancel?: () => void } | null;
}

export function MiningOverlay({ mining }: MiningOverlayProps): ReactNode {
  const dialog = useRef<HTMLDivElement>(null);
  const open = mining !== null;
  const cancel = mining?.cancel;
  // Without a Cancel button the dialog itself holds the focus, away from the page behind it.
  useDialogFocus(open, dialog, { initial: cancel ? undefined : dialog, onEscape: cancel });
  if (!mining) return null;
  const { attempts, elapsedMs } = mining.progress;
  return (
    <div className="kv-backdrop chat-mining-backdrop" style={BACKDROP_STYLE}>
      <div ref={dialog} className="kv-modal chat-mining" role="dialog" aria-modal="true" aria-labelledby="chat-mining-title" aria-describedby="chat-mining-hint" tabIndex={-1}>
        <div className="chat-mining-head">
          <span className="kv-spinner" aria-hidden="true" />
          <h2 id="chat-mining-title">{MINING_TITLE}</h2>
        </div>
        <p id="chat-mining-hint" className="kv-muted">
          This may take a few seconds.
        </p>
        <p className="chat-mining-figures" role="status">
          <span>{`Attempts: ${attempts.toLocaleString()}`}</span>
          <span>{`Time: ${(elapsedMs / 1000).toFixed(1)}s`}</span>
        </p>
        {cancel && (
          <div className="kv-actions">
            <button type="button" className="kv-button" aria-label="Cancel mining" onClick={cancel}>
              Cancel
            </button>
          </div>
        )}
      </div>
    </div>
  );
}

/** The dialog's subject: a message being mined (which may be stopped), else a reaction being submitted. */
export function miningShown(
  message: { state: string; progress: MiningProgressView; cancel(): void },
  reaction: { reacting: boolean; progress: MiningProgressView },
): MiningOverlayProps['mining'] {
  if (message.state === 'mining') return { progress: message.progress, cancel: message.cancel };
  return reaction.reacting ? { progress: reaction.progress } : null;
}
