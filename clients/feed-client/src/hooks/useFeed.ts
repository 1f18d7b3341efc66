// The home feed: every followed source fetched at once, private items opened
// through the node, blocked content and (unless asked for) replies dropped,
// then paged from memory. Only a load or a refresh talks to the node.
import { errorMessage, useBlocklist, useIdentityContext, useRpc } from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import {
  decryptFeedItems,
  dedupeAndSort,
  filterBySearch,
  gatherFeed,
  type FeedCursor,
  type FeedFilter,
  type FeedItem,
  type FeedSortOrder,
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
  const sourcesKey = JSON.stringify([spaces.map((s) => [s.id, s.displayName]), users.map((u) => u.id)]);

  const [items, setItems] = useState<FeedItem[]>([]);
  const [loading, setLoading] = useState(true);
  const [refreshing, setRefreshing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [hasMore, setHasMore] = useState(true);
  const [cursor, setCursor] = useState<FeedCursor | null>(null);
  const [loaded, setLoaded] = useState(false);
  const fetched = useRef<FeedItem[]>([]);
  // Loads overlap (a follow during a refresh); only the newest one may set the list.
  const loadSeq = useRef(0);

  // The sources the newest load went out with.
  const loadedSources = useRef<string | null>(null);

  const latest = useRef({ sourcesKey, sortOrder, searchQuery, spaces, users, authorFilter, calls, connected, prefsLoading, nodeMode, privateSpaces, decryptForSpace, blocklist, showReplies: preferences.showRepliesInFeed });
  latest.current = { sourcesKey, sortOrder, searchQuery, spaces, users, authorFilter, calls, connected, prefsLoading, nodeMode, privateSpaces, decryptForSpace, blocklist, showReplies: preferences.showRepliesInFeed };

  const firstPage = useCallback(() => {
    const { sortOrder: order, searchQuery: query } = latest.current;
    const page = dedupeAndSort(filterBySearch(fetched.current, query), order);
    setItems(page.items);
    setHasMore(page.hasMore);
    setCursor(page.cursor);
  }, []);

  const load = useCallback(
    async (kind: 'first' | 'refresh') => {
      const input = latest.current;
      if (!input.calls || !input.connected || input.prefsLoading) return;
      const mine = ++loadSeq.current;
      loadedSources.current = input.sourcesKey;
      if (kind === 'first') setLoading(true);
      else setRefreshing(true);
      setError(null);
      try {
        let gathered = await gatherFeed(input.calls, { spaces: input.spaces, users: input.users, authorFilter: input.authorFilter }, logger);
        if (input.nodeMode && input.privateSpaces.ids.size > 0) {
          gathered = await decryptFeedItems(gathered, input.privateSpaces.ids, input.decryptForSpace, isPrivateCiphertext);
        }
        const b = input.blocklist;
        gathered = gathered
          .filter((item) => !b.isSpaceBlocked(item.spaceId))
          .filter((item) => input.showReplies || item.type !== 'reply')
          .filter((item) => !b.isPostBlocked(item.id) && !b.isUserBlocked(item.authorId));
        if (mine !== loadSeq.current) return;
        fetched.current = gathered;
        firstPage();
        setLoaded(true);
      } catch (e) {
        if (mine === loadSeq.current) setError(errorMessage(e, 'Failed to load feed'));
      } finally {
        if (mine === loadSeq.current) {
          setLoading(false);
          setRefreshing(false);
        }
      }
    },
    [firstPage],
  );

  // First load: once connected with the preferences read.
  useEffect(() => {
    if (!loaded && connected && calls && !prefsLoading) void load('first');
  }, [loaded, connected, calls, prefsLoading, load]);

  // After the first load: sources reload as a refresh, the author view as a first load,
  // sort and search rebuild page one from memory.
  // Sources that change while the first load is still out (the node's
  // follows arriving through the first synchronisation) start it again: the
  // load with the old sources gives way to the newer one.
  const seenSources = useRef(sourcesKey);
  useEffect(() => {
    if (seenSources.current === sourcesKey) return;
    seenSources.current = sourcesKey;
    if (loaded) void load('refresh');
    else if (loadedSources.current !== null && loadedSources.current !== sourcesKey) void load('first');
  }, [sourcesKey, loaded, load]);
  const seenAuthor = useRef(authorFilter);
  useEffect(() => {
    if (seenAuthor.current === authorFilter) return;
    seenAuthor.current = authorFilter;
    if (loaded) void load('first');
  }, [authorFilter, loaded, load]);
  useEffect(() => {
    if (loaded) firstPage();
  }, [sortOrder, searchQuery]); // eslint-disable-line react-hooks/exhaustive-deps

  // The private-space list may arrive after the first load went out (it is
  // asked for at the same moment): what that load left sealed is opened then,
  // in place, without another trip to the sources.
  useEffect(() => {
    if (!loaded || !nodeMode || privateSpaces.ids.size === 0) return;
    const ids = privateSpaces.ids;
    const sealed = (item: FeedItem) => !item.isPrivate && ids.has(item.spaceId) && isPrivateCiphertext(item.body);
    if (!fetched.current.some(sealed)) return;
    const seq = loadSeq.current;
    void decryptFeedItems(fetched.current, ids, decryptForSpace, isPrivateCiphertext).then((opened) => {
      if (seq !== loadSeq.current) return;
      fetched.current = opened;
      const byId = new Map(opened.map((item) => [item.id, item]));
      setItems((shown) => shown.map((item) => byId.get(item.id) ?? item));
    });
  }, [loaded, nodeMode, privateSpaces.ids, decryptForSpace]);

  const loadMore = useCallback(() => {
    if (!hasMore || loading || refreshing || !cursor) return;
    const page = dedupeAndSort(filterBySearch(fetched.current, latest.current.searchQuery), latest.current.sortOrder, cursor);
    setItems((shown) => [...shown, ...page.items]);
    setHasMore(page.hasMore);
    setCursor(page.cursor);
  }, [hasMore, loading, refreshing, cursor]);

  const refresh = useCallback(() => void load('refresh'), [load]);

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
