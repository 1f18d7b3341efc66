// One editor for a new page and for a revision of a page: mined, signed
// with the wiki's identity and sent; every failure keeps what was typed.
import {
  ActionType,
  actionErrorText,
  createChallenge,
  getConfig,
  getDifficulty,
  isNodeUnreachable,
  postContent,
  readHexBytes,
  minePow,
  sendFailure,
  useMiningHintText,
  solutionToRpcParams,
  useIsSponsored,
  useNodeDown,
  useRpc,
  useClientSigner,
  utf8Bytes,
  type MiningProgress,
} from 'korvalent-frontend';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router-dom';

import { Breadcrumbs } from '../components/Breadcrumbs';
import { LoadingLine } from '../components/States';
import { WikiContent } from '../components/WikiContent';
import { useWikiPage } from '../hooks/wikiReads';
import { useWikiWrites } from '../hooks/wikiWrites';
import { encodeRevisionBody, fetchWikiRevisions, savedRevision, type WikiPage, type WikiRevision } from '../lib/content';
import { draftKey, readDraft, writeDraft } from '../lib/drafts';
import { longRelativeTime, namespacePath, pagePath, shortAddress } from '../lib/format';
import { previewHtml } from '../lib/pageHtml';
import { isAppSpaceId, NOT_A_NAMESPACE } from '../lib/spaces';

// The wiki has no identity page of its own: say where an identity comes from.
export const NO_IDENTITY =
  'You need an identity to create or edit pages. Open the wiki from the Korvalent desktop app, which signs with your node’s identity, or create an identity in another Korvalent client in this browser, then come back.';
export const NEED_SPONSOR_EDIT =
  'You need a sponsor before you can create or edit pages. Redeem an invite or request sponsorship — no proof-of-work is spent until then.';

// `checking`: before mining, an edit reads the revisions again, so that a
// save over someone else's newer revision is said first.
type MiningState = 'idle' | 'checking' | 'mining' | 'submitting' | 'complete' | 'error' | 'cancelled';

/** What a page view shows after a save: the page as saved, and the notice. */
export interface SavedPageState {
  savedPage?: WikiPage;
  notice?: string;
}

export const SAVED_EDIT = 'Your changes were saved.';
export const SAVED_NEW = 'The page was created.';

const TOOLBAR: readonly { label: string; tip: string; before: string; after: string }[] = [
  { label: 'B', tip: 'Bold (**text**)', before: '**', after: '**' },
  { label: 'I', tip: 'Italic (*text*)', before: '*', after: '*' },
  { label: 'H', tip: 'Heading (## text)', before: '## ', after: '' },
  { label: '[]', tip: 'Link ([text](url))', before: '[', after: '](url)' },
  { label: '</>', tip: 'Inline code (`code`)', before: '`', after: '`' },
  { label: '-', tip: 'List item (- text)', before: '- ', after: '' },
  { label: '[[]]', tip: 'Wiki link ([[Page]])', before: '[[', after: ']]' },
];

const NO_PROGRESS: MiningProgress = { attempts: 0, elapsedMs: 0, hashRate: 0 };

export function EditorPage({ namespaceId, pageId }: { namespaceId: string; pageId?: string }): ReactNode {
  const isEdit = Boolean(pageId);
  const miningHint = useMiningHintText(
    `${isEdit ? 'Editing' : 'Creating'} a page requires proof-of-work mining`,
    getDifficulty(isEdit ? ActionType.Reply : ActionType.Post),
  );
  const navigate = useNavigate();
  const { rpc, connected } = useRpc();
  const nodeDown = useNodeDown();
  const writes = useWikiWrites();
  const identity = useClientSigner();
  const sponsored = useIsSponsored({ rpc, connected }, identity.publicKey);
  const page = useWikiPage(pageId || undefined);
  // A new page asked for by a link to a missing page comes with its title.
  const [params] = useSearchParams();
  const key = draftKey(namespaceId, pageId);
  const [draft] = useState(() => readDraft(key));
  const linkTitle = isEdit ? '' : (params.get('title') ?? '').slice(0, 256);
  const [title, setTitle] = useState(() => draft?.title ?? linkTitle);
  const [content, setContent] = useState(() => draft?.content ?? '');
  const [summary, setSummary] = useState(() => draft?.summary ?? '');
  const [restored, setRestored] = useState(draft !== null);
  // The revision the text was begun from; undefined until the edit is filled.
  const [base, setBase] = useState<string | null | undefined>(draft?.base);
  // A newer revision found on saving, and one the user chose to save over.
  const [newer, setNewer] = useState<WikiRevision | null>(null);
  const accepted = useRef<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [state, setState] = useState<MiningState>('idle');
  const [progress, setProgress] = useState<MiningProgress>(NO_PROGRESS);
  // The save failed for want of a node: its notice goes once the node answers again.
  const [offline, setOffline] = useState(false);
  const sawDown = useRef(false);
  useEffect(() => {
    if (nodeDown) sawDown.current = true;
    else if (sawDown.current) {
      sawDown.current = false;
      if (offline) {
        setOffline(false);
        setError(null);
        setState((now) => (now === 'error' ? 'idle' : now));
      }
    }
  }, [nodeDown, offline]);
  // What the form was filled with: a text still equal to it is no draft.
  const filledWith = useRef<{ title: string; content: string } | null>(draft ? null : { title, content });
  // Each run has its own flag: a new run must not revive one that was
  // cancelled. `active` from the press until the save ends, so that a second
  // press (even one before the view has redrawn) starts nothing.
  const run = useRef({ cancelled: false, active: false });
  const area = useRef<HTMLTextAreaElement>(null);

  // Filled from the page as read when the editor opened (never from an
  // older copy), once; a restored draft keeps its own text and base.
  const fill = (data: WikiPage) => {
    setTitle(data.title);
    setContent(data.content);
    setSummary('');
    setBase(data.currentRevisionId ?? null);
    filledWith.current = { title: data.title, content: data.content };
  };
  // Text typed before the page could be read (it failed, or came late) is
  // kept, begun from the page as it now stands, and said to be kept.
  const typedEarly = () => {
    const was = filledWith.current;
    return was === null || content !== was.content || summary.trim() !== '';
  };
  useEffect(() => {
    if (!isEdit || base !== undefined || !page.data) return;
    if (typedEarly()) {
      setBase(page.data.currentRevisionId ?? null);
      setRestored(true);
    } else fill(page.data);
    // Only the page's arrival fills the form; typing must not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isEdit, base, page.data]);
  useEffect(() => {
    if (state === 'complete') return;
    const was = filledWith.current;
    const unchanged = was !== null && content === was.content && title === was.title && !summary.trim();
    writeDraft(key, unchanged ? null : { title, content, summary, ...(base === undefined ? {} : { base }) });
  }, [key, title, content, summary, base, state]);
  // Leaving the view abandons the mining.
  useEffect(
    () => () => {
      run.current.cancelled = true;
    },
    [],
  );
  const discardDraft = () => {
    setRestored(false);
    writeDraft(key, null);
    if (isEdit && page.data) fill(page.data);
    else {
      const fresh = isEdit ? '' : linkTitle;
      setTitle(fresh);
      setContent('');
      setSummary('');
      filledWith.current = { title: fresh, content: '' };
    }
  };

  const preview = useMemo(() => (content.trim() ? previewHtml(content) : ''), [content]);
  const busy = state === 'checking' || state === 'mining' || state === 'submitting';

  const wrap = (before: string, after: string) => {
    const field = area.current;
    if (!field) return;
    const { selectionStart: start, selectionEnd: end } = field;
    const chosen = content.slice(start, end) || 'text';
    setContent(content.slice(0, start) + before + chosen + after + content.slice(end));
    requestAnimationFrame(() => {
      field.focus();
      field.setSelectionRange(start + before.length, start + before.length + chosen.length);
    });
  };

  const submit = async (): Promise<void> => {
    if (run.current.active && !run.current.cancelled) return;
    const fail = (text: string) => setError(text);
    if (!identity.hasIdentity || !identity.publicKey) return fail(NO_IDENTITY);
    if (!writes) return fail('Not connected to node.');
    if (sponsored === false) return fail(NEED_SPONSOR_EDIT);
    if (!namespaceId) return fail('No namespace selected.');
    if (!isAppSpaceId(namespaceId) || (page.data && !isAppSpaceId(page.data.namespaceId))) return fail(NOT_A_NAMESPACE);
    if (!isEdit && !title.trim()) return fail('Title is required for new pages.');
    if (!content.trim()) return fail('Page content cannot be empty.');
    const mine = { cancelled: false, active: true };
    run.current = mine;
    setError(null);
    setNewer(null);
    setOffline(false);
    // The revision the node holds as current now, when it is not the one
    // this text was begun from, nor one the user chose to save over. A page
    // that could not be read gave no revision to begin from: nothing is
    // newer than what the user never saw.
    const overtaken = async (): Promise<WikiRevision | null> => {
      if (!isEdit || !rpc || base === undefined) return null;
      let latest: WikiRevision | null;
      try {
        latest = (await fetchWikiRevisions(rpc, pageId!))[0] ?? null;
      } catch {
        return null;
      }
      return latest && latest.id !== base && latest.id !== accepted.current ? latest : null;
    };
    try {
      await save(mine, writes, overtaken);
    } finally {
      mine.active = false;
    }
  };

  const save = async (
    mine: { cancelled: boolean },
    writes: NonNullable<ReturnType<typeof useWikiWrites>>,
    overtaken: () => Promise<WikiRevision | null>,
  ): Promise<void> => {
    // Only an edit has revisions to read again; a new page goes straight to its mining.
    if (isEdit) setState('checking');
    const first = await overtaken();
    // Cancelled (or the view left) during the re-read: nothing is mined or sent.
    if (mine.cancelled) return;
    if (first) {
      setState('idle');
      return setNewer(first);
    }
    const publicKey = identity.publicKey!;
    const body = isEdit ? encodeRevisionBody(content.trim(), summary.trim()) : content.trim();
    const bytes = utf8Bytes(isEdit ? body : postContent(title.trim(), body));
    const action = isEdit ? ActionType.Reply : ActionType.Post;
    setState('mining');
    setProgress(NO_PROGRESS);
    try {
      const challenge = await createChallenge(action, bytes, readHexBytes(publicKey, 32)!, getDifficulty(action));
      const solution = await minePow(challenge, getConfig(), setProgress, () => mine.cancelled);
      if (mine.cancelled) return void (run.current === mine && setState('cancelled'));
      const proof = solutionToRpcParams(solution);
      // The signer yields nothing without an identity; say so in the editor's words.
      const signer = {
        sign: async (m: Uint8Array) => {
          const signature = await identity.sign(m);
          // A node that stopped gives no signature either: then that is what is said.
          if (!signature) throw await sendFailure(new Error('Signing failed — identity unavailable.'));
          return signature;
        },
      };
      setState('submitting');
      if (isEdit) {
        // Mining takes a while: someone may have saved meanwhile.
        const during = await overtaken();
        if (mine.cancelled) return;
        if (during) {
          setState('idle');
          return setNewer(during);
        }
        const id = await writes.reply({ parentId: pageId!, body, authorPublicKey: publicKey, signer, proof });
        setState('complete');
        writeDraft(key, null);
        const savedPage = page.data ? savedRevision(page.data, { id, content: content.trim(), authorAddress: publicKey }) : undefined;
        const shown: SavedPageState = { notice: SAVED_EDIT, ...(savedPage ? { savedPage } : {}) };
        navigate(pagePath(namespaceId, pageId!), { state: shown });
      } else {
        const id = await writes.post({ spaceId: namespaceId, title: title.trim(), body, authorPublicKey: publicKey, signer, proof });
        setState('complete');
        writeDraft(key, null);
        const shown: SavedPageState = { notice: SAVED_NEW };
        navigate(pagePath(namespaceId, id), { state: shown });
      }
    } catch (failure) {
      if (mine.cancelled) return void (run.current === mine && setState('cancelled'));
      setOffline(isNodeUnreachable(failure));
      setError(actionErrorText(failure, 'Failed to submit'));
      setState('error');
    }
  };

  // After a cancel the form comes back as it was; after a failure the save is made again.
  const tryAgain = () => {
    const failed = state === 'error';
    setError(null);
    setProgress(NO_PROGRESS);
    setState('idle');
    if (failed) void submit();
  };

  if (isEdit && page.loading && !page.data && !restored) return <LoadingLine text="Loading page content..." />;
  const noIdentity = identity.mode !== 'node' && !identity.hasIdentity && !identity.loading;
  const disabled = !identity.hasIdentity || !connected || (!isEdit && !title.trim()) || !content.trim();
  const back = isEdit ? pagePath(namespaceId, pageId!) : namespacePath(namespaceId);

  // Cancel stops the save in progress, whatever step it is at, before anything is sent.
  const cancelSave = () => {
    run.current.cancelled = true;
    setState('cancelled');
  };
  let status: ReactNode = null;
  if (state === 'checking')
    status = (
      <div className="wiki-editor-progress">
        <span>Checking for newer revisions...</span>
        <button type="button" className="kv-button kv-button-secondary" onClick={cancelSave}>
          Cancel
        </button>
      </div>
    );
  else if (state === 'mining')
    status = (
      <div className="wiki-editor-progress">
        <span>Mining proof-of-work...</span>
        <progress aria-label="Mining" />
        <span className="kv-hint">
          {`Attempts: ${progress.attempts.toLocaleString()} · Elapsed: ${(progress.elapsedMs / 1000).toFixed(1)}s`}
          {progress.hashRate > 0 ? ` · Rate: ${progress.hashRate.toFixed(1)} H/s` : ''}
        </span>
        <button
          type="button"
          className="kv-button kv-button-secondary"
          onClick={cancelSave}
        >
          Cancel
        </button>
      </div>
    );
  else if (state === 'submitting') status = <span>Submitting to network...</span>;
  else if (state === 'cancelled' || state === 'error')
    status = (
      <>
        <span role={state === 'error' ? 'alert' : undefined}>{state === 'cancelled' ? 'Mining cancelled.' : (error ?? 'An error occurred.')}</span>
        <button type="button" className="kv-button kv-button-secondary" onClick={tryAgain}>
          Try again
        </button>
      </>
    );
  else if (state === 'idle' && error) status = <span role="alert">{error}</span>;

  return (
    <div className="wiki-page wiki-editor">
      {isEdit ? (
        <Breadcrumbs namespaceId={namespaceId} title={page.data?.title ?? null} pageId={pageId} here="Editing" />
      ) : (
        <Breadcrumbs namespaceId={namespaceId} here="New Page" />
      )}
      <h1>{isEdit ? `Editing: ${page.data?.title ?? 'Page'}` : 'Create New Page'}</h1>
      {isEdit && !page.data && page.error ? (
        <div className="kv-card kv-error-card" role="alert">
          <p>{`This page could not be read: ${page.error}`}</p>
          <p>What you type here is kept.</p>
          <button type="button" className="kv-button" onClick={() => void page.refetch().catch(() => {})}>
            Retry
          </button>
        </div>
      ) : null}
      {restored ? (
        <p className="kv-card wiki-editor-notice" role="status">
          Your unsaved changes were kept.{' '}
          <button type="button" className="kv-button kv-button-secondary" disabled={busy} onClick={discardDraft}>
            Discard them
          </button>
        </p>
      ) : null}
      {isEdit ? null : (
        <input className="kv-input wiki-title-field" aria-label="Title" placeholder="Page title" maxLength={256} value={title} disabled={busy} onChange={(e) => setTitle(e.target.value)} />
      )}
      <div className="wiki-format-bar" role="toolbar" aria-label="Formatting">
        {TOOLBAR.map((t) => (
          <button key={t.label} type="button" className="kv-button kv-button-secondary" title={t.tip} aria-label={t.tip} disabled={busy} onClick={() => wrap(t.before, t.after)}>
            {t.label === 'I' ? <em>I</em> : t.label}
          </button>
        ))}
      </div>
      <div className="wiki-editor-split">
        <textarea
          ref={area}
          className="kv-input wiki-editor-text"
          aria-label="Content"
          placeholder={'Write your page content in Markdown...\n\nSupports [[Wiki Links]], **bold**, *italic*, ## headings, and more.'}
          value={content}
          disabled={busy}
          onChange={(e) => setContent(e.target.value)}
        />
        <div className="wiki-editor-preview kv-card" aria-label="Preview">
          {preview ? <WikiContent html={preview} namespaceId={namespaceId} /> : <p className="kv-muted">Preview will appear here...</p>}
        </div>
      </div>
      <label className="wiki-summary-field">
        Edit summary:
        <input className="kv-input" placeholder="Briefly describe your changes" value={summary} disabled={busy} onChange={(e) => setSummary(e.target.value)} />
      </label>
      {newer ? (
        <div className="kv-card wiki-editor-conflict" role="alert">
          <p>
            {`This page was changed while you were editing: a newer revision by ${newer.authorName ?? shortAddress(newer.authorAddress, 10)}, saved ${longRelativeTime(newer.timestamp)}, is now current. Saving replaces it with your text.`}
          </p>
          <div className="wiki-editor-actions">
            <button
              type="button"
              className="kv-button"
              onClick={() => {
                accepted.current = newer.id;
                void submit();
              }}
            >
              Save anyway
            </button>
            <Link to={`${pagePath(namespaceId, pageId!)}/history`}>See it in the history</Link>
          </div>
        </div>
      ) : null}
      <div className="wiki-editor-actions" role="status">
        {busy || state === 'complete' ? null : (
          <>
            <button type="button" className="kv-button" disabled={disabled} onClick={() => void submit()}>
              {isEdit ? 'Save Changes' : 'Create Page'}
            </button>
            <Link to={back} onClick={() => writeDraft(key, null)}>
              Cancel
            </Link>
          </>
        )}
        {status}
      </div>
      {noIdentity ? <p className="kv-hint">{NO_IDENTITY}</p> : null}
      <p className="kv-hint">{`${miningHint}.`}</p>
    </div>
  );
}
