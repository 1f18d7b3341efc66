// A page: its current text rendered with links, images and contents, who
// made it and when it last changed, how likely it is to survive, and the
// actions on it (report, keep alive).
import {
  fetchMediaUrl,
  ReportButton,
  ReportModal,
  SpamBadge,
  useIsSponsored,
  useRpc,
  useClientSigner,
} from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';

import { Breadcrumbs } from '../components/Breadcrumbs';
import { PageTabs } from '../components/PageTabs';
import { LoadingLine } from '../components/States';
import { WikiContent } from '../components/WikiContent';
import { useNamespacePages, useWikiPage } from '../hooks/wikiReads';
import type { SavedPageState } from './EditorPage';
import { usePageEngagement } from '../hooks/usePageEngagement';
import { longRelativeTime, namespacePath, pagePath, shortAddress, survivalOf } from '../lib/format';
import { pageHtml, titleResolver } from '../lib/pageHtml';
import type { TableOfContentsItem } from '../lib/wikiLinks';

export const KEPT_ALIVE = 'Kept alive! Decay reset.';
export const ENGAGE_FAILED = 'Engagement failed — try again.';
export const NEED_SPONSOR = 'You need a sponsor before you can engage.';

// Entries are text nodes: a heading's text never goes back into the page as markup.
function ContentsList({ items }: { items: readonly TableOfContentsItem[] }): ReactNode {
  return (
    <ul>
      {items.map((item, index) => (
        <li key={`${item.id}-${index}`}>
          <a href={`#${item.id}`}>{item.text}</a>
          {item.children.length > 0 ? <ContentsList items={item.children} /> : null}
        </li>
      ))}
    </ul>
  );
}

export function WikiPageView({ namespaceId, pageId }: { namespaceId: string; pageId: string }): ReactNode {
  const { rpc, connected } = useRpc();
  // Just saved: that revision shows at once, with a notice, while the node is read.
  const location = useLocation();
  const navigate = useNavigate();
  const [saved] = useState(() => (location.state as SavedPageState | null) ?? null);
  useEffect(() => {
    // Taken in once: back and forward to this entry later read the node afresh.
    if (location.state) navigate(`${location.pathname}${location.search}`, { replace: true, state: null });
  }, [location, navigate]);
  const { data: page, loading, error } = useWikiPage(pageId || undefined, saved?.savedPage);
  const titles = useNamespacePages(namespaceId || undefined);
  const identity = useClientSigner();
  const sponsored = useIsSponsored({ rpc, connected }, identity.publicKey);
  const { engage, engaging } = usePageEngagement();
  const [message, setMessage] = useState<string | null>(null);
  const [reporting, setReporting] = useState(false);

  const resolve = useMemo(() => titleResolver(namespaceId, titles.pages), [namespaceId, titles.pages]);
  const rendered = useMemo(() => pageHtml(page?.content ?? '', resolve), [page?.content, resolve]);
  const fetchMedia = useCallback(
    (hash: string) => fetchMediaUrl(hash, { rpc, connected, cache: null }),
    [rpc, connected],
  );

  const keepAlive = async () => {
    setMessage(null);
    if (!pageId || !identity.hasIdentity || !identity.publicKey) return;
    if (sponsored === false) {
      setMessage(NEED_SPONSOR);
      return;
    }
    const ok = await engage(pageId, identity.publicKey, identity);
    setMessage(ok ? KEPT_ALIVE : ENGAGE_FAILED);
  };

  let body: ReactNode;
  if (loading && !page) body = <LoadingLine text="Loading page..." />;
  else if (error && !page)
    body = (
      <div className="kv-card kv-error-card" role="alert">
        <h1>Page not found</h1>
        <p>{error}</p>
        <Link className="kv-button" to={`${namespacePath(namespaceId)}/new`}>
          Create this page
        </Link>
      </div>
    );
  else if (!page) body = null;
  else {
    const survival = survivalOf(page.decayProbability);
    // The newest revision's author edited the page last, whoever wrote it first.
    const editor = page.lastEditorAddress ?? page.authorAddress;
    const editorName = page.lastEditorAddress ? page.lastEditorName : page.authorName;
    body = (
      <article className="wiki-article">
        {saved?.notice ? (
          <p className="kv-card wiki-saved-notice" role="status">
            {saved.notice}
          </p>
        ) : null}
        <div className="wiki-page-head">
          <h1>{page.title}</h1>
          <Link className="wiki-edit-link" to={`${pagePath(namespaceId, pageId)}/edit`} title="Edit this page">
            edit
          </Link>
        </div>
        <p className="wiki-page-meta">
          <span title={editor}>
            {`Last edited ${longRelativeTime(page.lastEdited)} by `}
            <span className={editorName ? undefined : 'kv-mono'}>{editorName ?? shortAddress(editor, 10)}</span>
          </span>
          <span>{`Created ${new Date(page.createdAt * 1000).toLocaleString()}`}</span>
          {page.revisionCount > 0 ? (
            <Link to={`${pagePath(namespaceId, pageId)}/history`}>
              {page.revisionCount === 1 ? '1 revision' : `${page.revisionCount} revisions`}
            </Link>
          ) : null}
        </p>
        <div className="wiki-page-actions">
          <span className={`wiki-survival wiki-survival-${survival.tone}`}>{`${survival.label}: ${survival.percent}% alive`}</span>
          <button
            type="button"
            className="kv-button kv-button-secondary"
            onClick={() => void keepAlive()}
            disabled={engaging}
            title="Engage to reset this page's decay and keep it alive"
          >
            {engaging ? 'Keeping alive…' : '♥ Keep alive'}
          </button>
          {message ? (
            <span className="wiki-action-message" role="status">
              {message}
            </span>
          ) : null}
          <span className="kv-grow" />
          <SpamBadge contentId={pageId} />
          <ReportButton onReport={() => setReporting(true)} />
        </div>
        {rendered.contents.length > 2 ? (
          <nav className="wiki-toc kv-card" aria-label="Contents">
            <h2>Contents</h2>
            <ContentsList items={rendered.contents} />
          </nav>
        ) : null}
        {rendered.html ? <WikiContent html={rendered.html} fetchMedia={rpc ? fetchMedia : null} namespaceId={namespaceId} /> : null}
        {reporting ? (
          <ReportModal
            contentId={pageId}
            identity={identity.hasIdentity && identity.publicKey ? { publicKey: identity.publicKey, signer: identity } : null}
            isSponsored={sponsored}
            onClose={() => setReporting(false)}
          />
        ) : null}
      </article>
    );
  }
  return (
    <div className="wiki-page">
      <Breadcrumbs namespaceId={namespaceId} title={page?.title ?? null} />
      <PageTabs namespaceId={namespaceId} pageId={pageId} active="read" />
      {body}
    </div>
  );
}
