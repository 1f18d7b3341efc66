// The wiki's reading hooks, over the runtime's read layer: each reads when
// its view is shown and whenever the connection comes back, keeps nothing
// between views, and drops the answer of a read a newer one replaced.
import { failureText, useNodeRead, useRpc, type KorvalentRpc } from 'korvalent-frontend';
import { useEffect } from 'react';

import { fetchWikiPage, fetchWikiRevisions, type WikiNamespace, type WikiPage, type WikiRevision } from '../lib/content';
import {
  DISCOVERY_REFETCH_MS,
  fetchRecentChanges,
  fetchWikiNamespaces,
  namespacePages,
  titleIndex,
  type Discovered,
  type NamespacePageRef,
  type RecentChange,
} from '../lib/namespaces';

export interface WikiRead<T> {
  data: T;
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

function useWikiRead<T, V>(
  key: readonly unknown[],
  read: ((rpc: KorvalentRpc) => Promise<T>) | null,
  fallbackError: string,
  empty: V,
  pick: (answer: T) => V,
): WikiRead<V> & { answer: T | undefined } {
  const { rpc, connected } = useRpc();
  const ready = Boolean(rpc && connected && read);
  const result = useNodeRead<T>({
    queryKey: ['node', 'wiki', ...key],
    read: rpc && read ? () => read(rpc) : undefined,
    ready,
    freshMs: 0,
    onMount: 'read',
  });
  const answer = ready ? result.data : undefined;
  return {
    answer,
    data: answer === undefined ? empty : pick(answer),
    loading: ready && result.loading,
    error: ready && result.error ? failureText(result.error, fallbackError) : null,
    refetch: result.refetch,
  };
}

/** A list that started name lookups is read again once the node had time to ask its peers. */
function useRereadAfterDiscovery(answer: Discovered<unknown> | undefined, refetch: () => Promise<void>): void {
  useEffect(() => {
    if (!answer?.discovering) return;
    const timer = setTimeout(() => void refetch().catch(() => {}), DISCOVERY_REFETCH_MS);
    return () => clearTimeout(timer);
  }, [answer, refetch]);
}

const NO_NAMESPACES: WikiNamespace[] = [];
const NO_CHANGES: RecentChange[] = [];
const NO_PAGES: WikiPage[] = [];
const NO_REFS: NamespacePageRef[] = [];
const NO_REVISIONS: WikiRevision[] = [];

export function useWikiNamespaces(): WikiRead<WikiNamespace[]> {
  const { answer, ...read } = useWikiRead(['namespaces'], fetchWikiNamespaces, 'Failed to fetch namespaces', NO_NAMESPACES, (a) => a.value);
  useRereadAfterDiscovery(answer, read.refetch);
  return read;
}

export function useRecentChanges(limit = 50): WikiRead<RecentChange[]> {
  const { answer, ...read } = useWikiRead(
    ['recent', limit],
    (rpc) => fetchRecentChanges(rpc, limit),
    'Failed to fetch recent changes',
    NO_CHANGES,
    (a) => a.value,
  );
  useRereadAfterDiscovery(answer, read.refetch);
  return read;
}

export const NAMESPACE_PAGE_LIMIT = 200;
export const TITLE_INDEX_LIMIT = 500;

/** The page list of one namespace (untitled pages included). */
export function useNamespacePageList(namespaceId: string | undefined): WikiRead<WikiPage[]> {
  const { answer: _answer, ...read } = useWikiRead(
    ['namespace-pages', namespaceId ?? ''],
    namespaceId
      ? (rpc) => rpc.call('list_space_content', { space_id: namespaceId, limit: NAMESPACE_PAGE_LIMIT, offset: 0, sort: 'recent' })
      : null,
    'Failed to fetch pages',
    NO_PAGES,
    (a) => namespacePages(a?.items ?? []),
  );
  return read;
}

/** The titled pages of a namespace, for resolving links; its failures keep what it held. */
export function useNamespacePages(namespaceId: string | undefined): { pages: NamespacePageRef[]; loading: boolean } {
  const { answer: _answer, data, loading } = useWikiRead(
    ['title-index', namespaceId ?? ''],
    namespaceId
      ? (rpc) => rpc.call('list_space_content', { space_id: namespaceId, limit: TITLE_INDEX_LIMIT, offset: 0, sort: 'recent' })
      : null,
    '',
    NO_REFS,
    (a) => titleIndex(a?.items ?? []),
  );
  return { pages: data, loading };
}

export function useWikiPage(contentId: string | undefined): WikiRead<WikiPage | null> {
  const { answer: _answer, ...read } = useWikiRead(
    ['page', contentId ?? ''],
    contentId ? (rpc) => fetchWikiPage(rpc, contentId) : null,
    'Failed to fetch page',
    null,
    (a) => a,
  );
  return read;
}

export function useWikiRevisions(pageId: string | undefined): WikiRead<WikiRevision[]> {
  const { answer: _answer, ...read } = useWikiRead(
    ['revisions', pageId ?? ''],
    pageId ? (rpc) => fetchWikiRevisions(rpc, pageId) : null,
    'Failed to fetch revisions',
    NO_REVISIONS,
    (a) => a,
  );
  return read;
}
