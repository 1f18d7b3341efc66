// The wiki's reading hooks, over the runtime's read layer: each reads when
// its view is shown and whenever the connection comes back, keeps nothing
// between views, and drops the answer of a read a newer one replaced.
import { failureText, useNodeRead, useRpc, type KorvalentRpc } from 'korvalent-frontend';
import { useEffect, useMemo, useState } from 'react';

import { fetchWikiPage, fetchWikiRevisions, type WikiNamespace, type WikiPage, type WikiRevision } from '../lib/content';
import {
  DISCOVERY_REFETCH_MS,
  fetchRecentChanges,
  fetchNamespacePageRows,
  fetchNamespaceRows,
  fetchWikiNamespaces,
  namespacePages,
  revisionCounts,
  titleIndex,
  type Discovered,
  type NamespacePageRef,
  type RecentChange,
} from '../lib/namespaces';

export interface WikiRead<T> {
  data: T;
  /** The node has answered this view's read (or it failed): until then the view is loading. */
  answered: boolean;
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

let nextView = 0;

/**
 * One read of the node for this view alone: the key carries the view's own
 * number, so that no view opens on what another read before it (an answer
 * older than the view) and a page is never shown from a copy. `seed`: an
 * answer this view already holds (the revision just saved), shown while the
 * first read is out.
 */
function useWikiRead<T, V>(
  key: readonly unknown[],
  read: ((rpc: KorvalentRpc) => Promise<T>) | null,
  fallbackError: string,
  empty: V,
  pick: (answer: T) => V,
  seed?: T,
): WikiRead<V> & { answer: T | undefined } {
  const { rpc, connected } = useRpc();
  const [view] = useState(() => (nextView += 1));
  const ready = Boolean(rpc && connected && read);
  const result = useNodeRead<T>({
    queryKey: ['node', 'wiki', view, ...key],
    read: rpc && read ? () => read(rpc) : undefined,
    ready,
    freshMs: 0,
    onMount: 'read',
    ...(seed === undefined ? {} : { seed: () => seed }),
  });
  const answer = ready ? result.data : undefined;
  return {
    answer,
    data: answer === undefined ? empty : pick(answer),
    answered: answer !== undefined || Boolean(ready && result.error),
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
const NO_IDS: string[] = [];

export function useWikiNamespaces(): WikiRead<WikiNamespace[]> & { otherSpaces: readonly string[] } {
  const { answer, ...read } = useWikiRead(['namespaces'], fetchWikiNamespaces, 'Failed to fetch namespaces', NO_NAMESPACES, (a) => a.value);
  useRereadAfterDiscovery(answer, read.refetch);
  return { ...read, otherSpaces: answer?.otherSpaces ?? NO_IDS };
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

/**
 * The page list of one namespace, every page (untitled ones included),
 * shown as soon as its rows are read; the revision counts the replies give
 * replace the node's reply counts once they too are read (without them the
 * list keeps the node's counts).
 */
export function useNamespacePageList(namespaceId: string | undefined): WikiRead<WikiPage[]> {
  const { answer: rows, ...read } = useWikiRead(
    ['namespace-pages', namespaceId ?? ''],
    namespaceId ? (rpc) => fetchNamespacePageRows(rpc, namespaceId) : null,
    'Failed to fetch pages',
    NO_PAGES,
    (a) => namespacePages(a),
  );
  const { answer: revisions } = useWikiRead(
    ['namespace-revisions', namespaceId ?? ''],
    namespaceId ? async (rpc) => revisionCounts(await fetchNamespaceRows(rpc, namespaceId, 'Reply')) : null,
    '',
    null,
    (a) => a,
  );
  const data = useMemo(() => (rows ? namespacePages(rows, revisions) : NO_PAGES), [rows, revisions]);
  return { ...read, data };
}

/** The titled pages of a namespace, for resolving links; its failures keep what it held. */
export function useNamespacePages(namespaceId: string | undefined): { pages: NamespacePageRef[]; loading: boolean } {
  const { answer: _answer, data, loading } = useWikiRead(
    ['title-index', namespaceId ?? ''],
    namespaceId ? (rpc) => fetchNamespacePageRows(rpc, namespaceId) : null,
    '',
    NO_REFS,
    (rows) => titleIndex(rows),
  );
  return { pages: data, loading };
}

/** One page as the node has it now; `saved`: the page as this client just saved it, shown until the node answers. */
export function useWikiPage(contentId: string | undefined, saved?: WikiPage): WikiRead<WikiPage | null> {
  const { answer: _answer, ...read } = useWikiRead<WikiPage, WikiPage | null>(
    ['page', contentId ?? ''],
    contentId ? (rpc) => fetchWikiPage(rpc, contentId) : null,
    'Failed to fetch page',
    null,
    (a) => a,
    saved && saved.id === contentId ? saved : undefined,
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
