// The reads of the wiki's search page: the node's full-text search, and the
// page a wiki link's slug names, looked for in each namespace in turn.
import { useNodeRead, useRpc, type ContentResult, type NodeRead, type SearchResponse } from 'korvalent-frontend';
import { useEffect, useMemo, useRef } from 'react';

import { isWikiPageItem, type WikiNamespace } from '../lib/content';
import { fetchNamespacePageRows, wikiSlug } from '../lib/namespaces';
import { SEARCH_LIMIT } from '../lib/search';

/**
 * The node's search itself, not the search client's wrapper, which drops
 * app-space results; asked for app spaces alone, so that its 50 hits are
 * candidates for pages rather than forum threads the wiki would drop.
 */
export function useWikiSearch(query: string): NodeRead<SearchResponse> {
  const { rpc, connected } = useRpc();
  return useNodeRead<SearchResponse>({
    queryKey: ['node', 'wiki', 'search', query],
    read: rpc && query ? () => rpc.call('search', { query, types: ['thread', 'reply'], space_classes: ['app'], sort_by: 'relevance', limit: SEARCH_LIMIT, offset: 0 }) : undefined,
    ready: Boolean(rpc && connected && query),
    freshMs: 0,
    onMount: 'read',
  });
}

export interface SlugTarget {
  namespaceId: string;
  pageId: string;
}

export type SlugLookup =
  | { state: 'resolving' }
  | { state: 'found'; target: SlugTarget }
  | { state: 'missing' };

/**
 * The first page whose title's slug is `slug`, in the namespaces' order;
 * a namespace that cannot be read holds no match. `listed`: the namespace
 * list has been read, so that a miss means no namespace has the page.
 */
export function useSlugLookup(slug: string, namespaces: readonly WikiNamespace[], listed: boolean): SlugLookup {
  const { rpc, connected } = useRpc();
  const ids = useMemo(() => namespaces.map((ns) => ns.id), [namespaces]);
  const ready = Boolean(rpc && connected && listed);
  // The scan asks the node one namespace after the other: it stops once its
  // view is gone or a newer scan has replaced it.
  const scan = useRef(0);
  useEffect(
    () => () => {
      scan.current += 1;
    },
    [],
  );
  const lookup = useNodeRead<SlugTarget | null>({
    queryKey: ['node', 'wiki', 'slug', slug, ...ids],
    read: rpc
      ? async () => {
          const run = (scan.current += 1);
          const live = () => scan.current === run;
          for (const namespaceId of ids) {
            if (!live()) return null;
            let rows: ContentResult[] = [];
            try {
              rows = await fetchNamespacePageRows(rpc, namespaceId, live);
            } catch {
              // a namespace that cannot be read holds no match
            }
            const hit = rows.find((row) => row.title && isWikiPageItem(row) && wikiSlug(row.title) === slug);
            if (hit) return { namespaceId, pageId: hit.content_id };
          }
          return null;
        }
      : undefined,
    ready,
    freshMs: 0,
    onMount: 'read',
  });
  // Every new scan resolves afresh: a miss shows only once the latest one has ended.
  if (!ready || lookup.loading || lookup.data === undefined) return { state: 'resolving' };
  return lookup.data ? { state: 'found', target: lookup.data } : { state: 'missing' };
}
