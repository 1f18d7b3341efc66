// The wiki inside its connection, outermost first: the browser identity
// store, notices, the router, then the layout around the routes.
import { IdentityProvider, KorvalentStyles, ToastProvider } from 'korvalent-frontend';
import { ClientRouter, ClientRoutes, routePatterns, type ClientPage } from 'korvalent-frontend/client';
import type { ReactNode } from 'react';
import { useParams } from 'react-router-dom';

import { WikiLayout } from './components/WikiLayout';
import { DiscussPage } from './pages/DiscussPage';
import { EditorPage } from './pages/EditorPage';
import { HistoryPage } from './pages/HistoryPage';
import { NamespacePage } from './pages/NamespacePage';
import { SearchPage, WikiLinkResolver } from './pages/SearchPage';
import { WikiHome } from './pages/WikiHome';
import { WikiPageView } from './pages/WikiPageView';

function PageRoute(): ReactNode {
  const { namespaceId = '', pageId = '' } = useParams();
  // A new page id is a new view: nothing of the last page's state carries over.
  return <WikiPageView key={pageId} namespaceId={namespaceId} pageId={pageId} />;
}

function HistoryRoute(): ReactNode {
  const { namespaceId = '', pageId = '' } = useParams();
  return <HistoryPage key={pageId} namespaceId={namespaceId} pageId={pageId} />;
}

function EditRoute(): ReactNode {
  const { namespaceId = '', pageId } = useParams();
  return <EditorPage key={`${namespaceId}/${pageId ?? ''}`} namespaceId={namespaceId} pageId={pageId} />;
}

function DiscussRoute(): ReactNode {
  const { namespaceId = '', pageId = '' } = useParams();
  return <DiscussPage key={pageId} namespaceId={namespaceId} pageId={pageId} />;
}

function ResolverRoute(): ReactNode {
  const { slug = '' } = useParams();
  return <WikiLinkResolver key={slug} slug={slug} />;
}

/** The wiki's pages by route. */
const WIKI_PAGES: readonly ClientPage[] = [
  { path: '/', element: <WikiHome /> },
  { path: '/ns/:namespaceId', element: <NamespacePage /> },
  { path: '/ns/:namespaceId/page/:pageId', element: <PageRoute /> },
  { path: '/ns/:namespaceId/page/:pageId/edit', element: <EditRoute /> },
  { path: '/ns/:namespaceId/new', element: <EditRoute /> },
  { path: '/ns/:namespaceId/page/:pageId/history', element: <HistoryRoute /> },
  { path: '/ns/:namespaceId/page/:pageId/discuss', element: <DiscussRoute /> },
  { path: '/search', element: <SearchPage /> },
  { path: '/wiki/:slug', element: <ResolverRoute /> },
];

/** The wiki's route patterns: a route handed over from another app must be one of them. */
export const WIKI_ROUTES = routePatterns(WIKI_PAGES);

/** The wiki's route table; a path it does not know is replaced by the home page. */
export function WikiRoutes(): ReactNode {
  return <ClientRoutes pages={WIKI_PAGES} />;
}

export function App(): ReactNode {
  return (
    <IdentityProvider>
      <ToastProvider>
        <ClientRouter routes={WIKI_ROUTES}>
          <KorvalentStyles />
          <WikiLayout>
            <WikiRoutes />
          </WikiLayout>
        </ClientRouter>
      </ToastProvider>
    </IdentityProvider>
  );
}
