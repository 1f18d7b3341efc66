// The reply form under a thread and under each reply: the sponsorship gate
// first, then the reply proof of work in the worker pool, then one signed
// submission through the node identity.
import {
  ActionType,
  PowProgress,
  getDifficulty,
  readHexBytes,
  solutionToRpcParams,
  sponsorshipRefusal,
  useReplyPow,
  useReplySubmit,
  useSponsorship,
  type PoWSolution,
} from 'korvalent-frontend';
import { useCallback, useId, useRef, useState, type FormEvent, type ReactNode } from 'react';

import {
  MINING_CANCELLED_TEXT,
  MINING_ERROR_TEXT,
  SUBMITTING_TEXT,
  forumPowWorker,
  submitFailure,
  useRevealWhileMining,
} from '../lib/composer';
import { logger } from '../lib/logger';
import { useNodeSigned } from '../lib/nodeSigner';
import '../styles/composer.css';

export interface ReplyComposerProps {
  threadId: string;
  /** Absent for a reply to the thread itself. */
  parentId?: string;
  onSuccess(replyId: string): void;
  onCancel?: () => void;
}

/** The text area the "r" shortcut focuses. */
export const QUICK_REPLY_TEXTAREA_ID = 'quick-reply';

const REPLY_FAILURE = 'Failed to submit reply';

export function ReplyComposer({ threadId, parentId, onSuccess, onCancel }: ReplyComposerProps): ReactNode {
  const signed = useNodeSigned();
  const { isSponsored } = useSponsorship();
  const pow = useReplyPow({ worker: forumPowWorker, logger });
  const miningRef = useRevealWhileMining<HTMLDivElement>(pow.state);
  const { submitReply, submitting, error: submissionError } = useReplySubmit({ client: 'forum', logger });
  const [text, setText] = useState('');
  const [submitError, setSubmitError] = useState<string | null>(null);
  // One completed mining leads to one submission, however often we re-render.
  const submittedRef = useRef(false);
  const labelId = useId();

  const busy = pow.state === 'mining' || submitting;
  const hideActions = busy || pow.state === 'complete';
  const { reset } = pow;

  const submit = useCallback(
    async (body: string, solution: PoWSolution | null) => {
      if (submittedRef.current) return;
      submittedRef.current = true;
      if (!signed || !solution) {
        setSubmitError('Missing identity or PoW data');
        reset();
        return;
      }
      try {
        const result = await submitReply(parentId ?? threadId, body, signed.publicKey, signed.signer, solutionToRpcParams(solution));
        if (result.success && result.contentId) {
          setText('');
          reset();
          onSuccess(result.contentId);
        } else {
          setSubmitError(submitFailure(REPLY_FAILURE, result.error));
          reset();
        }
      } catch (caught) {
        setSubmitError(caught instanceof Error && caught.message ? caught.message : 'Submission error');
        reset();
      }
    },
    [signed, parentId, threadId, submitReply, reset, onSuccess],
  );

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || hideActions) return;
    const body = text;
    if (!body.trim()) return;
    const key = signed ? readHexBytes(signed.publicKey, 32) : null;
    if (!signed || !key) {
      setSubmitError('Please wait for identity to load');
      return;
    }
    const refused = sponsorshipRefusal('forum', 'reply', isSponsored);
    if (refused) {
      setSubmitError(refused);
      return;
    }
    setSubmitError(null);
    submittedRef.current = false;
    let solution: PoWSolution;
    try {
      solution = await pow.mineReply(body, key);
    } catch {
      // The miner's own state tells cancelled from failed.
      return;
    }
    await submit(body, solution);
  };

  const shownError = submitError ?? submissionError;
  return (
    <form className="forum-composer forum-reply-composer" onSubmit={onSubmit} noValidate>
      <label id={labelId} className="forum-composer-label" htmlFor={QUICK_REPLY_TEXTAREA_ID}>
        {parentId ? 'Your Reply' : 'Add a Reply'}
      </label>
      <textarea
        id={QUICK_REPLY_TEXTAREA_ID}
        aria-labelledby={labelId}
        className="forum-composer-field"
        placeholder="Write your reply..."
        rows={4}
        required
        value={text}
        disabled={busy}
        onChange={(event) => setText(event.target.value)}
      />
      <div ref={miningRef} className="forum-composer-mining">
        {pow.state === 'mining' && (
          <PowProgress
            attempts={pow.progress.attempts}
            elapsedMs={pow.progress.elapsedMs}
            difficulty={getDifficulty(ActionType.Reply)}
            onCancel={pow.cancel}
            variant="forum"
          />
        )}
      </div>
      {pow.state === 'cancelled' && <p className="forum-composer-note">{MINING_CANCELLED_TEXT}</p>}
      {pow.state === 'error' && (
        <p className="kv-error-text" role="alert">
          {MINING_ERROR_TEXT}
        </p>
      )}
      {shownError && (
        <p className="kv-error-text forum-composer-error" role="alert">
          {shownError}
        </p>
      )}
      {submitting && (
        <p className="forum-composer-note" role="status">
          {SUBMITTING_TEXT}
        </p>
      )}
      {!hideActions && (
        <div className="forum-composer-actions">
          {onCancel && (
            <button type="button" className="kv-button" onClick={onCancel}>
              Cancel
            </button>
          )}
          <button type="submit" className="kv-button kv-button-primary" disabled={!text.trim() || !signed}>
            Post Reply
          </button>
        </div>
      )}
      <p className="kv-hint">Posting requires proof-of-work mining (~30 seconds)</p>
    </form>
  );
}
