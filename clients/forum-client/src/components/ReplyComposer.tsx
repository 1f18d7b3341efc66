// The reply form under a thread and under each reply: the sponsorship gate
// first, then the reply proof of work in the worker pool, then one signed
// submission through the node identity.
import {
  ActionType,
  encryptContent,
  getDifficulty,
  readHexBytes,
  solutionToRpcParams,
  sponsorshipRefusal,
  useReplyPow,
  useReplySubmit,
  useSponsorship,
  type PoWSolution,
  useNodeSigned,
  errorMessage,
  isClosedSpaceId,
  nodeKeys,
  revealInScroller,
  useMiningHintText,
  useNodeQueryClient,
  type ContentResult,
} from 'korvalent-frontend';
import { useCallback, useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Link, useParams } from 'react-router-dom';

import { OPEN_CHAT_TEXT, PRIVATE_SPACE_REFUSAL, chatPath, forumPowWorker, submitFailure, submitOnCtrlEnter } from '../lib/composer';
import { logger } from '../lib/logger';
import { forumKeyDeriver } from '../workers';
import { MiningStatus } from './MiningStatus';
import '../styles/composer.css';
import { forumProfile } from '../profile';

export interface ReplyComposerProps {
  threadId: string;
  /** Absent for a reply to the thread itself. */
  parentId?: string;
  onSuccess(replyId: string): void;
  onCancel?: () => void;
  /**
   * The passphrase that opened an encrypted thread: a reply under it is
   * sealed with it, so that it is no more public than the thread.
   */
  passphrase?: string | null;
}

/** The text area the "r" shortcut focuses. */
export const QUICK_REPLY_TEXTAREA_ID = 'quick-reply';

const REPLY_FAILURE = 'Failed to submit reply';

/**
 * The private or direct-message space the reply would go into, if any: the
 * route's space, or the thread's own as the thread view read it (a route
 * may name another space than the thread's).
 */
function useClosedSpace(threadId: string): string | null {
  const { spaceId: routeSpace } = useParams();
  const threadSpace = useNodeQueryClient().getQueryData<ContentResult>(nodeKeys.content(threadId))?.space_id;
  if (isClosedSpaceId(routeSpace)) return routeSpace!;
  if (isClosedSpaceId(threadSpace)) return threadSpace!;
  return null;
}

export function ReplyComposer(props: ReplyComposerProps): ReactNode {
  const closedSpace = useClosedSpace(props.threadId);
  if (closedSpace) {
    return (
      <div className="forum-composer forum-reply-composer">
        <p className="forum-composer-note" role="alert">
          {PRIVATE_SPACE_REFUSAL}
        </p>
        <div className="forum-composer-actions">
          {props.onCancel && (
            <button type="button" className="kv-button" onClick={props.onCancel}>
              Cancel
            </button>
          )}
          <Link to={chatPath(closedSpace)} className="kv-button kv-button-primary">
            {OPEN_CHAT_TEXT}
          </Link>
        </div>
      </div>
    );
  }
  return <OpenReplyComposer {...props} />;
}

function OpenReplyComposer({ threadId, parentId, onSuccess, onCancel, passphrase = null }: ReplyComposerProps): ReactNode {
  const signed = useNodeSigned();
  const { isSponsored } = useSponsorship();
  const pow = useReplyPow({ worker: forumPowWorker, logger });
  const miningHint = useMiningHintText('Posting requires proof-of-work mining', getDifficulty(ActionType.Reply));
  const { submitReply, submitting, error: submissionError } = useReplySubmit({ logger });
  const [text, setText] = useState('');
  const [submitError, setSubmitError] = useState<string | null>(null);
  // One completed mining leads to one submission, however often we re-render.
  const submittedRef = useRef(false);
  const labelId = useId();
  const field = useRef<HTMLTextAreaElement>(null);

  // A reply's own composer opens on the user's "Reply": what they type next goes into it.
  useEffect(() => {
    if (!parentId || !field.current) return;
    field.current.focus({ preventScroll: true });
    revealInScroller(field.current, { block: 'nearest' });
  }, [parentId]);

  // Sealing the text (the key derivation) counts as work under way.
  const [sealing, setSealing] = useState(false);
  const busy = pow.state === 'mining' || submitting || sealing;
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
        setSubmitError(errorMessage(caught, 'Submission error'));
        reset();
      }
    },
    [signed, parentId, threadId, submitReply, reset, onSuccess],
  );

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || hideActions) return;
    let body = text;
    if (!body.trim()) return;
    const key = signed ? readHexBytes(signed.publicKey, 32) : null;
    if (!signed || !key) {
      setSubmitError('Please wait for identity to load');
      return;
    }
    const refused = sponsorshipRefusal(forumProfile.sponsorGate, 'reply', isSponsored);
    if (refused) {
      setSubmitError(refused);
      return;
    }
    setSubmitError(null);
    if (passphrase) {
      setSealing(true);
      try {
        body = await encryptContent(body, passphrase, { deriveKey: forumKeyDeriver });
      } catch {
        // Never sent in the clear instead.
        setSubmitError('Failed to encrypt reply');
        return;
      } finally {
        setSealing(false);
      }
    }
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
        ref={field}
        id={QUICK_REPLY_TEXTAREA_ID}
        aria-labelledby={labelId}
        className="forum-composer-field"
        placeholder="Write your reply..."
        rows={4}
        required
        value={text}
        disabled={busy}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={submitOnCtrlEnter}
      />
      <MiningStatus pow={pow} difficulty={getDifficulty(ActionType.Reply)} error={shownError} submitting={submitting} />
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
      {passphrase && <p className="kv-hint">Your reply is encrypted with the passphrase that unlocked this thread.</p>}
      <p className="kv-hint">{miningHint}</p>
    </form>
  );
}
