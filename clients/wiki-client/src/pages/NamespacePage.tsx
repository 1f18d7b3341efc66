// One namespace: its pages, sortable by title, creation or activity.
import { useMemo, useState, type ReactNode } from 'react';
import { Link, useParams } from 'react-router-dom';

import { EmptyState, LoadingLine } from '../components/States';
import { useNamespacePageList, useWikiNamespaces } from '../hooks/wikiReads';
import type { WikiPage } from '../lib/content';
import { namespacePath, pagePath, pagesText, shortAddress, shortRelativeTime } from '../lib/format';

export type PageSort = 'title' | 'date' | 'activity';

const collator = new Intl.Collator();

/** Sorted on the loaded rows; equal keys keep the node's order. */
export function sortPages(pages: readonly WikiPage[], sort: PageSort): WikiPage[] {
  const copy = [...pages];
  if (sort === 'title') return copy.sort((a, b) => collator.compare(a.title, b.title));
  if (sort === 'date') return copy.sort((a, b) => b.createdAt - a.createdAt);
  return copy.sort((a, b) => b.lastEdited - a.lastEdited);
}

export function namespaceName(namespaceId: string, known: string | undefined): string {
  return known ?? (namespaceId.slice(0, 12) || 'Unknown');
}

const SORTS: [PageSort, string][] = [
  ['title', 'Title'],
  ['date', 'Date'],
  ['activity', 'Activity'],
];

export function NamespacePage(): ReactNode {
  const { namespaceId = '' } = useParams();
  const namespaces = useWikiNamespaces();
  const pages = useNamespacePageList(namespaceId || undefined);
  const [sort, setSort] = useState<PageSort>('date');
  const sorted = useMemo(() => sortPages(pages.data, sort), [pages.data, sort]);
  const entry = namespaces.data.find((ns) => ns.id === namespaceId);
  const name = namespaceName(namespaceId, entry?.name);

  let body: ReactNode;
  if (pages.loading && pages.data.length === 0) body = <LoadingLine text="Loading pages..." />;
  else if (pages.error)
    body = (
      <div className="kv-card kv-error-card" role="alert">
        <p>{pages.error}</p>
        <button type="button" className="kv-button" onClick={() => void pages.refetch().catch(() => {})}>
          Retry
        </button>
      </div>
    );
  else if (sorted.length === 0) body = <EmptyState title="No pages yet" hint="Create the first page in this namespace." />;
  else
    body = (
      <>
        <table className="wiki-page-table">
          <thead>
            <tr>
              <th scope="col">Page</th>
              <th scope="col">Author</th>
              <th scope="col">Last Edited</th>
              <th scope="col" className="wiki-num">
                Revisions
              </th>
            </tr>
          </thead>
          <tbody>
            {sorted.map((page) => (
              <tr key={page.id}>
                <td>
                  <Link to={pagePath(namespaceId, page.id)}>{page.title}</Link>
                </td>
                <td className={page.authorName ? undefined : 'kv-mono'} title={page.authorAddress}>
                  {page.authorName ?? shortAddress(page.authorAddress, 8)}
                </td>
                <td title={new Date(page.lastEdited * 1000).toLocaleString()}>{shortRelativeTime(page.lastEdited, 'us')}</td>
                <td className="wiki-num">{page.revisionCount}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <p className="wiki-table-foot">{`${pagesText(sorted.length)} in this namespace`}</p>
      </>
    );

  return (
    <div className="wiki-page">
      <nav className="wiki-breadcrumbs" aria-label="Breadcrumbs">
        <Link to="/">Home</Link>
        <span aria-hidden="true">›</span>
        <span aria-current="page">{name}</span>
      </nav>
      <div className="wiki-page-head">
        <h1>{`Namespace: ${name}`}</h1>
        {entry ? <span className="wiki-head-count">{pagesText(entry.pageCount)}</span> : null}
      </div>
      <div className="wiki-toolbar">
        <Link className="kv-button kv-button-primary" to={`${namespacePath(namespaceId)}/new`}>
          + New Page
        </Link>
        <div className="wiki-sort" role="group" aria-label="Sort pages">
          <span>Sort by:</span>
          {SORTS.map(([key, label]) => (
            <button key={key} type="button" className={`kv-button${sort === key ? ' wiki-sort-active' : ''}`} aria-pressed={sort === key} onClick={() => setSort(key)}>
              {label}
            </button>
          ))}
        </div>
      </div>
      {body}
    </div>
  );
}
