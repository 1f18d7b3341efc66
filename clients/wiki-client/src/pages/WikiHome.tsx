// The home page: the namespaces and the recent changes across them.
import { useState, type FormEvent, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router-dom';

import { searchPath } from '../components/WikiLayout';
import { EmptyState, LoadingLine } from '../components/States';
import { SurvivalBadge } from '../components/SurvivalBadge';
import { useRecentChanges, useWikiNamespaces } from '../hooks/wikiReads';
import { namespacePath, pagePath, pagesText, shortAddress, shortRelativeTime } from '../lib/format';
import type { RecentChange } from '../lib/namespaces';

export const HOME_RECENT_LIMIT = 30;

function Namespaces(): ReactNode {
  const { data, loading, answered, error } = useWikiNamespaces();
  if ((loading || !answered) && data.length === 0) return <LoadingLine text="Loading namespaces..." />;
  if (error) return <p className="kv-error-text" role="alert">{`Failed to load namespaces: ${error}`}</p>;
  if (data.length === 0) return <EmptyState title="No namespaces yet" hint="No wiki namespaces exist on this network yet. They'll appear here as they sync." />;
  return (
    <div className="wiki-namespace-grid">
      {data.map((ns) => (
        <Link key={ns.id} className="kv-card wiki-namespace-card" to={namespacePath(ns.id)}>
          <span className="wiki-card-name">{ns.name}</span>
          <span className="wiki-card-count">{pagesText(ns.pageCount)}</span>
        </Link>
      ))}
    </div>
  );
}

const KIND_TEXT: Record<RecentChange['kind'], string> = { page: 'New page', revision: 'Edited', comment: 'Comment' };

function ChangeRow({ change, names }: { change: RecentChange; names: ReadonlyMap<string, string> }): ReactNode {
  const nsName = names.get(change.namespaceId);
  return (
    <li className="wiki-change">
      <span className="wiki-change-time" title={new Date(change.lastEdited * 1000).toLocaleString()}>
        {shortRelativeTime(change.lastEdited, 'locale')}
      </span>
      <div className="wiki-change-main">
        <div className="wiki-change-line">
          <Link className="wiki-change-title" to={pagePath(change.namespaceId, change.pageId)}>
            {change.title}
          </Link>
          <span className={`wiki-change-kind wiki-kind-${change.kind}`}>{KIND_TEXT[change.kind]}</span>
        </div>
        {change.kind !== 'page' ? (
          <div className="wiki-change-summary">{change.summary || (change.kind === 'revision' ? '(no summary)' : '')}</div>
        ) : null}
        <div className="wiki-change-meta">
          in{' '}
          <Link to={namespacePath(change.namespaceId)} title={change.namespaceId}>
            {nsName ?? shortAddress(change.namespaceId, 10)}
          </Link>{' '}
          by{' '}
          <span className={change.authorName ? undefined : 'kv-mono'} title={change.authorAddress}>
            {change.authorName ?? shortAddress(change.authorAddress, 10)}
          </span>
        </div>
      </div>
      <SurvivalBadge decayProbability={change.decayProbability} />
    </li>
  );
}

function RecentChanges(): ReactNode {
  const { data, loading, answered, error } = useRecentChanges(HOME_RECENT_LIMIT);
  const namespaces = useWikiNamespaces();
  const names = new Map(namespaces.data.map((ns) => [ns.id, ns.name]));
  if ((loading || !answered) && data.length === 0) return <LoadingLine text="Loading recent changes..." />;
  if (error) return <p className="kv-error-text" role="alert">{`Failed to load recent changes: ${error}`}</p>;
  if (data.length === 0) return <EmptyState title="No recent changes" hint="Page edits will appear here as wiki namespaces sync." />;
  return (
    <ul className="wiki-changes">
      {data.map((change) => (
        <ChangeRow key={change.id} change={change} names={names} />
      ))}
    </ul>
  );
}

export function WikiHome(): ReactNode {
  const navigate = useNavigate();
  const [text, setText] = useState('');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const path = searchPath(text);
    if (path) navigate(path);
  };
  return (
    <div className="wiki-page wiki-home">
      <h1>Korvalent Wiki</h1>
      <p className="wiki-intro">
        A collaborative knowledge base built on the decentralized network. Every page is a post, every namespace is a space, and every edit is preserved on the
        chain.
      </p>
      <form className="wiki-home-search" role="search" onSubmit={submit}>
        <input className="kv-input" type="search" placeholder="Search the wiki..." aria-label="Search the wiki" value={text} onChange={(e) => setText(e.target.value)} />
        <button type="submit" className="kv-button kv-button-primary">
          Search
        </button>
      </form>
      <section aria-labelledby="wiki-ns-heading">
        <h2 id="wiki-ns-heading">Namespaces</h2>
        <Namespaces />
      </section>
      <section aria-labelledby="wiki-recent-heading">
        <h2 id="wiki-recent-heading">Recent Changes</h2>
        <RecentChanges />
      </section>
      <p className="wiki-closing">
        <Link to="/search">Search the wiki</Link>
      </p>
    </div>
  );
}
