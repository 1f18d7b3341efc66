// The trail above a page: Home, the namespace by name, and the page; on a
// page's history, discussion or editor the page's title leads back to it.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { useWikiNamespaces } from '../hooks/wikiReads';
import { namespacePath, pagePath, shortAddress } from '../lib/format';

export interface BreadcrumbsProps {
  namespaceId: string;
  /** The page's title; null while it loads. */
  title?: string | null;
  /** With `here`: the page the title links back to. */
  pageId?: string;
  /** The view of the page that is shown (History, Discussion, Editing), or a place of its own (New Page). */
  here?: string;
}

export function Breadcrumbs({ namespaceId, title = null, pageId, here }: BreadcrumbsProps): ReactNode {
  const namespaces = useWikiNamespaces();
  // A namespace not (yet) listed goes by its id, shortened as page views shorten ids.
  const name = namespaces.data.find((ns) => ns.id === namespaceId)?.name ?? shortAddress(namespaceId, 10);
  return (
    <nav className="wiki-breadcrumbs" aria-label="Breadcrumbs">
      <Link to="/">Home</Link>
      <span aria-hidden="true">›</span>
      <Link to={namespacePath(namespaceId)}>{name}</Link>
      {pageId && here ? (
        <>
          <span aria-hidden="true">›</span>
          <Link to={pagePath(namespaceId, pageId)}>{title ?? 'Page'}</Link>
        </>
      ) : null}
      <span aria-hidden="true">›</span>
      <span aria-current="page">{here ?? title ?? 'Loading...'}</span>
    </nav>
  );
}
