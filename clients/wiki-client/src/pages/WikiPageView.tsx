// A page: its current text rendered, with who made it, when it last changed
// and how likely it is to survive.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { RenderedText } from '../components/RenderedText';
import { LoadingLine } from '../components/States';
import { SurvivalBadge } from '../components/SurvivalBadge';
import { useWikiNamespaces, useWikiPage } from '../hooks/wikiReads';
import { longRelativeTime, namespacePath, shortAddress } from '../lib/format';
import { namespaceName } from './NamespacePage';

export function WikiPageView({ namespaceId, pageId }: { namespaceId: string; pageId: string }): ReactNode {
  const { data: page, loading, error, refetch } = useWikiPage(pageId || undefined);
  const namespaces = useWikiNamespaces();
  const name = namespaceName(namespaceId, namespaces.data.find((ns) => ns.id === namespaceId)?.name);
  let body: ReactNode;
  if (loading && !page) body = <LoadingLine text="Loading page..." />;
  else if (error && !page)
    body = (
      <div className="kv-card kv-error-card" role="alert">
        <p>{error}</p>
        <button type="button" className="kv-button" onClick={() => void refetch().catch(() => {})}>
          Retry
        </button>
      </div>
    );
  else if (!page) body = null;
  else
    body = (
      <article className="wiki-article">
        <div className="wiki-page-head">
          <h1>{page.title}</h1>
          <SurvivalBadge decayProbability={page.decayProbability} withLabel />
        </div>
        <p className="wiki-page-meta">
          <span>
            {'Created by '}
            <span className={page.authorName ? undefined : 'kv-mono'} title={page.authorAddress}>
              {page.authorName ?? shortAddress(page.authorAddress, 10)}
            </span>
          </span>
          <span title={new Date(page.lastEdited * 1000).toLocaleString()}>{`Last edited ${longRelativeTime(page.lastEdited)}`}</span>
          <span>{page.revisionCount === 1 ? '1 revision' : `${page.revisionCount} revisions`}</span>
        </p>
        {page.content.trim() ? <RenderedText text={page.content} /> : <p className="kv-muted">This page has no text yet.</p>}
      </article>
    );
  return (
    <div className="wiki-page">
      <nav className="wiki-breadcrumbs" aria-label="Breadcrumbs">
        <Link to="/">Home</Link>
        <span aria-hidden="true">›</span>
        <Link to={namespacePath(namespaceId)}>{name}</Link>
        {page ? (
          <>
            <span aria-hidden="true">›</span>
            <span aria-current="page">{page.title}</span>
          </>
        ) : null}
      </nav>
      {body}
    </div>
  );
}
