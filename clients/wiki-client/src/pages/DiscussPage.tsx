// The talk below a page: threaded comments, oldest first, and a form to
// comment on the page or answer a comment.
import {
  ActionType,
  actionErrorText,
  createChallenge,
  getConfig,
  getDifficulty,
  readHexBytes,
  ReportModal,
  minePow,
  sendFailure,
  useMiningHintText,
  solutionToRpcParams,
  useIsSponsored,
  useRpc,
  useClientSigner,
  utf8Bytes,
  failureText,
} from 'korvalent-frontend';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { AuthorName } from '../components/AuthorName';
import { Breadcrumbs } from '../components/Breadcrumbs';
import { PageTabs } from '../components/PageTabs';
import { LoadingLine } from '../components/States';
import { WikiContent } from '../components/WikiContent';
import { useDiscussionReplies } from '../hooks/discussion';
import { useWikiWrites } from '../hooks/wikiWrites';
import { useWikiPage } from '../hooks/wikiReads';
import { countComments, discussionTree, type WikiComment } from '../lib/discussion';
import { shortRelativeTime } from '../lib/format';
import { isAppSpaceId, NOT_A_NAMESPACE } from '../lib/spaces';
import { renderMarkdown, sanitizeRenderedHtml } from '../lib/markdown';

export const NEED_SPONSOR_COMMENT =
  'You need a sponsor before you can comment. Redeem an invite or request sponsorship — no proof-of-work is spent until then.';

type FormState = 'idle' | 'mining' | 'submitting' | 'done' | 'error';

const usDateTime = (seconds: number) =>
  new Date(seconds * 1000).toLocaleString('en-US', { month: 'short', day: 'numeric', year: 'numeric', hour: '2-digit', minute: '2-digit' });

function Comment({
  comment,
  namespaceId,
  onReply,
  onReport,
}: {
  comment: WikiComment;
  namespaceId: string;
  onReply: (id: string) => void;
  onReport: (id: string) => void;
}): ReactNode {
  const html = useMemo(() => sanitizeRenderedHtml(renderMarkdown(comment.body)), [comment.body]);
  return (
    <li className="wiki-comment">
      <div className="wiki-comment-head">
        <strong>
          <AuthorName id={comment.authorAddress} name={comment.authorName} />
        </strong>
        <span className="kv-muted" title={usDateTime(comment.timestamp)}>
          {shortRelativeTime(comment.timestamp, 'us-time')}
        </span>
        <span className="kv-grow" />
        <button type="button" className="kv-button kv-button-secondary" title="Reply to this comment" onClick={() => onReply(comment.id)}>
          Reply
        </button>
        <button type="button" className="kv-button kv-button-secondary" title="Report this comment" onClick={() => onReport(comment.id)}>
          Report
        </button>
      </div>
      <WikiContent html={html} namespaceId={namespaceId} />
      {comment.children.length > 0 ? (
        <ul className="wiki-comments wiki-comments-nested">
          {comment.children.map((c) => (
            <Comment key={c.id} comment={c} namespaceId={namespaceId} onReply={onReply} onReport={onReport} />
          ))}
        </ul>
      ) : null}
    </li>
  );
}

export function DiscussPage({ namespaceId, pageId }: { namespaceId: string; pageId: string }): ReactNode {
  const { rpc, connected } = useRpc();
  const identity = useClientSigner();
  const sponsored = useIsSponsored({ rpc, connected }, identity.publicKey);
  const page = useWikiPage(pageId || undefined);
  const replies = useDiscussionReplies(pageId);
  const writes = useWikiWrites();
  const tree = useMemo(() => discussionTree(replies.data ?? [], pageId), [replies.data, pageId]);
  const [text, setText] = useState('');
  const miningHint = useMiningHintText('Posting requires proof-of-work mining', getDifficulty(ActionType.Reply));
  const [answering, setAnswering] = useState<string | null>(null);
  const [state, setState] = useState<FormState>('idle');
  const [attempts, setAttempts] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [reporting, setReporting] = useState<string | null>(null);
  // Each run has its own flag: a new run must not revive one that was cancelled.
  const run = useRef({ cancelled: false });
  const area = useRef<HTMLTextAreaElement>(null);
  const doneTimer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(
    () => () => {
      run.current.cancelled = true;
      clearTimeout(doneTimer.current);
    },
    [],
  );
  const busy = state === 'mining' || state === 'submitting';
  const title = page.data?.title ?? 'Page';

  const reply = (id: string) => {
    setAnswering(id);
    area.current?.focus();
    area.current?.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
  };

  const post = async () => {
    const body = text.trim();
    if (!body || !writes || !identity.publicKey || !pageId) return;
    // Checked before mining: an unsponsored identity would spend the work only to be refused.
    if (sponsored === false) {
      setError(NEED_SPONSOR_COMMENT);
      setState('error');
      return;
    }
    // Plain text goes into wiki namespaces only, never into a closed space.
    if (!isAppSpaceId(namespaceId) || (page.data && !isAppSpaceId(page.data.namespaceId))) {
      setError(NOT_A_NAMESPACE);
      setState('error');
      return;
    }
    const parentId = answering ?? pageId;
    const mine = { cancelled: false };
    run.current = mine;
    setError(null);
    setState('mining');
    setAttempts(0);
    try {
      const bytes = utf8Bytes(body);
      const challenge = await createChallenge(ActionType.Reply, bytes, readHexBytes(identity.publicKey, 32)!, getDifficulty(ActionType.Reply));
      const solution = await minePow(challenge, getConfig(), (p) => setAttempts(p.attempts), () => mine.cancelled);
      if (mine.cancelled) return void (run.current === mine && setState('idle'));
      setState('submitting');
      const signer = {
        sign: async (m: Uint8Array) => {
          const signature = await identity.sign(m);
          // A node that stopped gives no signature either: then that is what is said.
          if (!signature) throw await sendFailure(new Error('Signing failed — identity unavailable.'));
          return signature;
        },
      };
      await writes.reply({ parentId, body, authorPublicKey: identity.publicKey, signer, proof: solutionToRpcParams(solution) });
      setText('');
      setAnswering(null);
      setState('done');
      doneTimer.current = setTimeout(() => {
        void replies.refetch().catch(() => {});
        setState('idle');
      }, 1_000);
    } catch (failure) {
      if (mine.cancelled) return void (run.current === mine && setState('idle'));
      setError(actionErrorText(failure, 'Failed to submit reply'));
      setState('error');
    }
  };

  // Cancelling stops the mining and leaves the form as it was: the typed comment stays.
  const cancel = () => {
    run.current.cancelled = true;
    setAnswering(null);
    setError(null);
    setState('idle');
  };

  const count = countComments(tree);
  let list: ReactNode;
  if (replies.loading && !replies.data) list = <LoadingLine text="Loading discussion..." />;
  else if (replies.error && !replies.data)
    list = (
      <div className="kv-card kv-error-card" role="alert">
        <p>{failureText(replies.error, 'Failed to load discussion')}</p>
        <button type="button" className="kv-button" onClick={() => void replies.refetch().catch(() => {})}>
          Retry
        </button>
      </div>
    );
  else if (tree.length === 0)
    list = (
      <div className="kv-empty-state">
        <p>No discussion yet</p>
        <p>Be the first to start a discussion about this page.</p>
      </div>
    );
  else
    list = (
      <ul className="wiki-comments">
        {tree.map((c) => (
          <Comment key={c.id} comment={c} namespaceId={namespaceId} onReply={reply} onReport={setReporting} />
        ))}
      </ul>
    );

  return (
    <div className="wiki-page">
      <Breadcrumbs namespaceId={namespaceId} title={title} pageId={pageId} here="Discussion" />
      <PageTabs namespaceId={namespaceId} pageId={pageId} active="discuss" />
      <h1>{`Discussion: ${title}`}</h1>
      <p className="kv-muted">{`${count} ${count === 1 ? 'comment' : 'comments'} on this page`}</p>
      {list}
      <form
        className="wiki-comment-form kv-card"
        onSubmit={(e) => {
          e.preventDefault();
          void post();
        }}
      >
        <h2>{answering ? 'Reply to comment' : 'Add a comment'}</h2>
        {answering ? (
          <p className="kv-hint">
            Replying to a specific comment.{' '}
            <button type="button" className="kv-button kv-button-secondary" onClick={() => setAnswering(null)}>
              Reply to page instead
            </button>
          </p>
        ) : null}
        {identity.mode !== 'node' && !identity.hasIdentity && !identity.loading ? (
          <p className="kv-hint">Create or load an identity to participate in discussions.</p>
        ) : null}
        <textarea
          ref={area}
          className="kv-input"
          rows={5}
          aria-label="Comment"
          placeholder="Write your comment (Markdown supported)..."
          value={text}
          disabled={!identity.hasIdentity || busy}
          onChange={(e) => setText(e.target.value)}
        />
        <div role="status">
          {state === 'mining' ? (
            <p>
              {`Mining proof-of-work... (${attempts.toLocaleString()} attempts)`}{' '}
              <button type="button" className="kv-button kv-button-secondary" onClick={cancel}>
                Cancel
              </button>
            </p>
          ) : null}
          {state === 'submitting' ? <p>Submitting to network...</p> : null}
          {state === 'done' ? <p>Comment posted successfully.</p> : null}
          {state === 'error' || error ? <p role="alert">{error ?? 'An error occurred. Please try again.'}</p> : null}
        </div>
        <div className="wiki-editor-actions">
          {answering ? (
            <button type="button" className="kv-button kv-button-secondary" onClick={cancel}>
              Cancel
            </button>
          ) : null}
          <button type="submit" className="kv-button" disabled={!text.trim() || !identity.hasIdentity || busy}>
            Post Comment
          </button>
        </div>
        <p className="kv-hint">{`${miningHint}.`}</p>
      </form>
      {reporting ? (
        <ReportModal
          contentId={reporting}
          identity={identity.hasIdentity && identity.publicKey ? { publicKey: identity.publicKey, signer: identity } : null}
          isSponsored={sponsored}
          onClose={() => setReporting(null)}
        />
      ) : null}
    </div>
  );
}
