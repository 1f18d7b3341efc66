// The home feed: every followed source fetched at once, private items opened
// through the node, blocked content and (unless asked for) replies dropped,
// then paged from memory. The gathered list is one read of the node query
// cache per viewer and sources; only a load or a refresh talks to the node.
import { errorMessage, nodeKeys, useBlocklist, useIdentityContext, useNodeQuery, useNodeQueryClient, useRpc, type NodeQueryOptions } from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import {
  decryptFeedItems,
  dedupeAndSort,
  filterBySearch,
  gatherFeed,
  type FeedFilter,
  type FeedItem,
  type FeedSortOrder,
  type FeedSources,
} from '../lib/feed';
import { logger } from '../lib/logger';
import { isPrivateCiphertext } from '../lib/postText';
import { useFeedCalls, usePrivateContent, usePrivateSpaceIds } from './nodeReads';
import { useFeedPreferences } from './useFeedPreferences';

export interface UseFeedOptions {
  sortOrder?: FeedSortOrder;
  filter?: FeedFilter;
  searchQuery?: string;
  authorFilter?: string;
}

export interface UseFeedResult {
  items: FeedItem[];
  loading: boolean;
  refreshing: boolean;
  error: string | null;
  hasMore: boolean;
  loadMore(): void;
  refresh(): void;
  isEmpty: boolean;
  hasFollows: boolean;
}

/** The feed's items as one load gathered them, and the author view they were gathered for. */
export interface GatheredFeed {
  items: FeedItem[];
  authorFilter: string | undefined;
}

/**
 * The gathered feed of one viewer's sources: read by each feed that mounts,
 * shared while feeds on the same sources are shown, and left when none is.
 * No reader: nothing read.
 */
export const homeFeedQuery = (viewer: string, sources: FeedSources, read: (() => Promise<FeedItem[]>) | null): NodeQueryOptions<GatheredFeed> => ({
  queryKey: [
    ...nodeKeys.all,
    'feed',
    'home',
    viewer,
    sources.spaces.map((s) => [s.id, s.displayName ?? null]),
    sources.users.map((u) => u.id),
    sources.authorFilter ?? null,
  ],
  queryFn: async () => ({ items: await read!(), authorFilter: sources.authorFilter }),
  enabled: read !== null,
  staleTime: Infinity,
  gcTime: 0,
  // Every load pages from page one again, even when the node answers the same.
  structuralSharing: false,
});

/** What the newest load shows: its list, and items opened in place after it. */
interface Opened {
  of: GatheredFeed;
  byId: ReadonlyMap<string, FeedItem>;
}

export function useFeed({ sortOrder = 'recent', filter = 'all', searchQuery = '', authorFilter }: UseFeedOptions = {}): UseFeedResult {
  const { preferences, loading: prefsReading, synchronising } = useFeedPreferences();
  // The first page waits for the follows the node holds: a page that loaded
  // from the local copy alone would call a followed feed empty.
  const prefsLoading = prefsReading || synchronising;
  const { connected } = useRpc();
  const calls = useFeedCalls();
  const { identity, mode } = useIdentityContext();
  const nodeMode = mode === 'node';
  const privateSpaces = usePrivateSpaceIds(nodeMode ? identity?.publicKey : null);
  const { decryptForSpace } = usePrivateContent();
  const blocklist = useBlocklist();

  const followedSpaces = preferences.followedSpaces;
  const followedUsers = preferences.followedUsers;
  const spaces = useMemo(() => (filter === 'users' ? [] : followedSpaces.filter((s) => s.id && !s.muted)), [filter, followedSpaces]);
  const users = useMemo(() => (filter === 'spaces' ? [] : followedUsers.filter((u) => u.id && !u.muted)), [filter, followedUsers]);

  // A load reads what is current when it goes out.
  const latest = useRef({ calls, nodeMode, privateSpaces, decryptForSpace, blocklist, showReplies: preferences.showRepliesInFeed });
  latest.current = { calls, nodeMode, privateSpaces, decryptForSpace, blocklist, showReplies: preferences.showRepliesInFeed };

  const sources: FeedSources = { spaces, users, authorFilter };
  const ready = Boolean(calls && connected && !prefsLoading);
  const read = ready
    ? async () => {
        const input = latest.current;
        let gathered = await gatherFeed(input.calls!, sources, logger);
        if (input.nodeMode && input.privateSpaces.ids.size > 0) {
          gathered = await decryptFeedItems(gathered, input.privateSpaces.ids, input.decryptForSpace, isPrivateCiphertext);
        }
        const b = input.blocklist;
        return gathered
          .filter((item) => !b.isSpaceBlocked(item.spaceId))
          .filter((item) => input.showReplies || item.type !== 'reply')
          .filter((item) => !b.isPostBlocked(item.id) && !b.isUserBlocked(item.authorId));
      }
    : null;
  const options = homeFeedQuery(nodeMode ? (identity?.publicKey ?? '') : '', sources, read);
  const query = useNodeQuery(options);
  const client = useNodeQueryClient();

  // New sources are a refresh of the list shown, a new author view a first
  // load: until the new sources' list is in, the last list stays.
  const lastShown = useRef<GatheredFeed | undefined>(undefined);
  if (query.data) lastShown.current = query.data;
  const own = query.data;
  const carried = own ? undefined : lastShown.current;
  const shown = own ?? carried;
  const sameView = carried !== undefined && carried.authorFilter === authorFilter;

  const [refreshes, setRefreshes] = useState(0);
  const loading = own === undefined && query.status !== 'error' && !sameView;
  const refreshing = refreshes > 0 || (own === undefined && query.isFetching && sameView);
  // Every load clears the last one's failure.
  const error = query.status === 'error' && !query.isFetching ? errorMessage(query.error, 'Failed to load feed') : null;

  // The private-space list may arrive after the first load went out (it is
  // asked for at the same moment): what that load left sealed is opened then,
  // in place, without another trip to the sources.
  const [opened, setOpened] = useState<Opened | null>(null);
  useEffect(() => {
    if (!shown || !nodeMode || privateSpaces.ids.size === 0) return;
    const ids = privateSpaces.ids;
    const sealed = (item: FeedItem) => !item.isPrivate && ids.has(item.spaceId) && isPrivateCiphertext(item.body);
    if (!shown.items.some(sealed)) return;
    let live = true;
    void decryptFeedItems(shown.items, ids, decryptForSpace, isPrivateCiphertext).then((items) => {
      if (live) setOpened({ of: shown, byId: new Map(items.map((item) => [item.id, item])) });
    });
    return () => {
      live = false;
    };
  }, [shown, nodeMode, privateSpaces.ids, decryptForSpace]);
  const gathered = useMemo(() => {
    if (!shown) return [];
    const byId = opened?.of === shown ? opened.byId : null;
    return byId ? shown.items.map((item) => byId.get(item.id) ?? item) : shown.items;
  }, [shown, opened]);

  // Pages from memory: a new load, sort or search shows page one again.
  const [paging, setPaging] = useState<{ of?: GatheredFeed; sortOrder: FeedSortOrder; searchQuery: string; pages: number }>({ sortOrder, searchQuery, pages: 1 });
  const pages = paging.of === shown && paging.sortOrder === sortOrder && paging.searchQuery === searchQuery ? paging.pages : 1;
  const { items, hasMore, cursor } = useMemo(() => {
    const matching = filterBySearch(gathered, searchQuery);
    let page = dedupeAndSort(matching, sortOrder);
    const upTo: FeedItem[] = [...page.items];
    for (let n = 1; n < pages && page.cursor; n++) {
      page = dedupeAndSort(matching, sortOrder, page.cursor);
      upTo.push(...page.items);
    }
    return { items: upTo, hasMore: page.hasMore, cursor: page.cursor };
  }, [gathered, searchQuery, sortOrder, pages]);

  const loadMore = useCallback(() => {
    if (!hasMore || loading || refreshing || !cursor) return;
    setPaging({ of: shown, sortOrder, searchQuery, pages: pages + 1 });
  }, [hasMore, loading, refreshing, cursor, shown, sortOrder, searchQuery, pages]);

  const { refetch: readAgain } = query;
  const feedKey = useRef(options.queryKey);
  feedKey.current = options.queryKey;
  const refresh = useCallback(() => {
    if (!ready) return;
    setRefreshes((n) => n + 1);
    // A load still out gives way: only the newest one may set the list.
    void client
      .cancelQueries({ queryKey: feedKey.current, exact: true })
      .then(() => readAgain())
      .finally(() => setRefreshes((n) => n - 1));
  }, [ready, client, readAgain]);

  // A block takes effect at once, in the list shown as in later pages.
  const visible = useMemo(
    () => items.filter((item) => !blocklist.isPostBlocked(item.id) && !blocklist.isUserBlocked(item.authorId)),
    [items, blocklist],
  );

  return {
    items: visible,
    loading,
    refreshing,
    error,
    hasMore,
    loadMore,
    refresh,
    isEmpty: !loading && visible.length === 0,
    hasFollows: spaces.length > 0 || users.length > 0,
  };
}
