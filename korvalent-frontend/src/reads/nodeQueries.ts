// One cache of node reads for every client, on @tanstack/react-query. The
// reading hooks fix their own counts (retries, polls, re-reads), and clients
// run in a frame whose focus says nothing about the node, so the library's
// retries and refetches on focus or reconnect are off. A client mounts no
// provider of its own: the hooks find the page's one cache, and a test wraps
// its hooks in a QueryClientProvider with a fresh one.
import { infiniteQueryOptions, QueryClient, QueryClientContext, queryOptions, skipToken, type InfiniteData, type QueryKey } from '@tanstack/react-query';
import { useContext } from 'react';

import type { OfferType } from '../ids/identifiers';
import type { ContentResult, MySponsorshipOfferSummary, NodeIdentityInfo, NodeInfo, NodeStatus, NodeSyncStatus, PeerInfo, RawInvite, RawMember, RawPrivateSpace, SponsorshipInfo, SponsorshipOfferDetail } from '../types/node';
import type { ReactionCounts } from '../content/records';
import { getSponsorshipOffer, listMySponsorshipOffers, listSponsorshipOffers, type Signed } from '../sponsorship/market';
import type { NodeCaller } from '../rpc/nodeMethods';
import { getSpamStatus, mapSpamStatus, type SpamStatus } from '../spam/spam';
import { DISPLAY_NAME_BATCH, DISPLAY_NAME_CACHE_TTL_MS, displayNameKey, getUserProfile, type ProfileRpc } from '../profile/profile';
import { getMyClaimStatus, getSponsorshipInfo, isSponsoredResult, pendingClaimOf, type PendingClaimInfo, type SponsorshipOptions } from '../sponsorship/sponsorship';

export function createNodeQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { retry: false, refetchOnWindowFocus: false, refetchOnReconnect: false },
    },
  });
}

let pageClient: QueryClient | null = null;

/** The page's cache of node reads. */
export function getNodeQueryClient(): QueryClient {
  return (pageClient ??= createNodeQueryClient());
}

/** The cache the hooks of this tree read through: a provider's, else the page's. */
export function useNodeQueryClient(): QueryClient {
  return useContext(QueryClientContext) ?? getNodeQueryClient();
}

/** Query keys by record kind; invalidating a prefix reaches every page of it. */
export const nodeKeys = {
  all: ['node'] as const,
  spaces: (cacheKey: string) => ['node', 'spaces', cacheKey] as const,
  /** How often a client's space list was read again for coming back empty. */
  spaceListEmptyRereads: (cacheKey: string) => ['node', 'space_list_empty_rereads', cacheKey] as const,
  threadPages: (spaceId?: string) => (spaceId === undefined ? (['node', 'threads'] as const) : (['node', 'threads', spaceId] as const)),
  threads: (spaceId: string, offset: number, limit: number) => ['node', 'threads', spaceId, offset, limit] as const,
  content: (contentId: string) => ['node', 'content', contentId] as const,
  replies: (contentId: string) => ['node', 'replies', contentId] as const,
  reactions: (contentId: string) => ['node', 'reactions', contentId] as const,
  spamStatus: (contentId: string) => ['node', 'spam_status', contentId] as const,
  info: () => ['node', 'info'] as const,
  syncStatus: () => ['node', 'sync_status'] as const,
  peers: () => ['node', 'peers'] as const,
  /** The name lookups asked of the node (resolve_space_name), one per space for the page's life. */
  spaceNameLookups: () => ['node', 'space_name_lookup'] as const,
  spaceNameLookup: (spaceId: string) => ['node', 'space_name_lookup', spaceId] as const,
  /** One run of a search (a new search or a re-run is a new run): its pages. */
  searchPages: (run: number, request: unknown) => ['node', 'search', run, request] as const,
  /** Every profile read below: profile views, display names, achievements. */
  profiles: () => ['node', 'profiles'] as const,
  profile: (client: string, id: string) => ['node', 'profiles', 'view', client, id] as const,
  displayName: (id: string) => ['node', 'profiles', 'name', id] as const,
  /** One walk over the names of a list's members, batch by batch. */
  displayNameBatches: (ids: readonly string[]) => ['node', 'profiles', 'name_batches', ids] as const,
  achievements: (id: string) => ['node', 'profiles', 'achievements', id] as const,
  /** The identity the node holds. */
  nodeIdentity: () => ['node', 'identity_info'] as const,
  /** The node identity's display name. */
  identityName: () => ['node', 'identity_name'] as const,
  /** The display address of a stored image (an avatar), by its media hash. */
  mediaUrl: (hash: string) => ['node', 'media_url', hash] as const,
  /** The host's status of its node (the host window's command, not a node read). */
  hostStatus: () => ['node', 'host_status'] as const,
  /** An account's private spaces, as the node lists them. */
  privateSpaces: (account: string) => ['node', 'private_spaces', account] as const,
  privateSpaceInvites: (account: string) => ['node', 'private_invites', account] as const,
  spaceMembers: (spaceId: string) => ['node', 'space_members', spaceId] as const,
  /** The market's public offers of one type (null: every type), page by page. */
  sponsorshipOffers: (offerType: OfferType | null) => ['node', 'sponsorship_offers', offerType] as const,
  /** One offer as shown to a caller (null: anyone). */
  sponsorshipOffer: (offerId: string, caller: string | null) => ['node', 'sponsorship_offer', offerId, caller] as const,
  /** A sponsor's own offers. */
  mySponsorshipOffers: (sponsor: string) => ['node', 'my_sponsorship_offers', sponsor] as const,
  /** Every sponsorship read below, of every identity. */
  sponsorships: () => ['node', 'sponsorship'] as const,
  /** The node's sponsorship record of an identity. */
  sponsorshipInfo: (identity: string) => ['node', 'sponsorship', identity, 'info'] as const,
  /** The full check (the record, and a pending claim while unsponsored) under a client's rule for genesis identities. */
  sponsorshipCheck: (identity: string, genesisCounts: boolean) => ['node', 'sponsorship', identity, 'check', genesisCounts] as const,
};

/** A full sponsorship check: the node's record, and the claim pending while the identity is unsponsored. */
export interface SponsorshipCheck {
  info: SponsorshipInfo;
  pendingClaim: PendingClaimInfo | null;
}

/** One content record as the node holds it: the read behind every content query. */
export function readContent(rpc: NodeCaller, contentId: string): Promise<ContentResult> {
  return rpc.call('get_content', { content_id: contentId });
}

/** The reaction counts of a content record, and the reactions `identity` gave it where one is named. */
async function readReactions(rpc: NodeCaller, contentId: string, identity: string | null): Promise<ReactionCounts> {
  // The counts and the identity's own reactions are read side by side; the
  // latter never fail the bar.
  const [result, userReactions] = await Promise.all([
    rpc.call('get_reactions', { content_id: contentId }),
    identity
      ? rpc
          .call('get_user_reactions', { content_id: contentId, user_id: identity })
          .then((answer) => answer?.reaction_types ?? [])
          .catch(() => [])
      : undefined,
  ]);
  const counts: ReactionCounts = {
    reactions: (result?.reactions ?? []).map((r) => ({ emoji: r.emoji, reactionType: r.reaction_type, count: r.count })),
    total: result?.total ?? 0,
  };
  if (userReactions) counts.userReactions = userReactions;
  return counts;
}

/** The name in the profile of an id's hex key (null: none, no key, or the read failed). */
export function readDisplayName(rpc: ProfileRpc, id: string): Promise<string | null> {
  const key = displayNameKey(id);
  if (!key) return Promise.resolve(null);
  return getUserProfile(rpc, key).then(
    (result) => (result && typeof result.display_name === 'string' && result.display_name ? result.display_name : null),
    () => null,
  );
}

/** A member's display name; a miss is kept as long as a name. */
function displayNameQuery(rpc: ProfileRpc | null, id: string) {
  return queryOptions<string | null>({
    queryKey: nodeKeys.displayName(id),
    queryFn: rpc ? () => readDisplayName(rpc, id) : skipToken,
    staleTime: DISPLAY_NAME_CACHE_TTL_MS,
  });
}

/** Whether a cached name (or miss) is still fresh. */
export const freshDisplayName = (state: { data: unknown; dataUpdatedAt: number } | undefined): boolean =>
  state !== undefined && state.data !== undefined && Date.now() - state.dataUpdatedAt < DISPLAY_NAME_CACHE_TTL_MS;

/** The market's public offers are read this many at a time. */
export const SPONSORSHIP_OFFERS_PAGE = 20;

/**
 * The reads by record kind: each gives the key and the read together, so
 * that hooks, prefetches and invalidations name one record the same way.
 */
export const nodeQueries = {
  /** A content record (a thread, a post, a page, a channel); read anew on every use. No client: nothing read. */
  content: (rpc: NodeCaller | null, contentId: string) =>
    queryOptions({ queryKey: nodeKeys.content(contentId), queryFn: rpc ? () => readContent(rpc, contentId) : skipToken, staleTime: 0 }),
  /** The reports against a content record, mapped for the views. */
  spamStatus: (rpc: NodeCaller | null, contentId: string) =>
    queryOptions<SpamStatus>({
      queryKey: nodeKeys.spamStatus(contentId),
      queryFn: rpc ? async () => mapSpamStatus(await getSpamStatus(rpc, contentId)) : skipToken,
      staleTime: 0,
    }),
  /** The node's own figures (the debug panel's). */
  info: (rpc: NodeCaller | null) =>
    queryOptions<NodeInfo>({ queryKey: nodeKeys.info(), queryFn: rpc ? () => rpc.call('get_info') : skipToken, staleTime: 0 }),
  /** The node's sync figures, polled by the status bars. */
  syncStatus: (rpc: NodeCaller | null) =>
    queryOptions<NodeSyncStatus>({ queryKey: nodeKeys.syncStatus(), queryFn: rpc ? () => rpc.call('get_sync_status') : skipToken, staleTime: 0 }),
  /** The node's peers, polled by the network status. */
  peers: (rpc: NodeCaller | null) =>
    queryOptions<PeerInfo[]>({ queryKey: nodeKeys.peers(), queryFn: rpc ? () => rpc.call('get_peers') : skipToken, staleTime: 0 }),
  /** The reactions of a content record, with those `identity` gave it where one is named. */
  reactions: (rpc: NodeCaller | null, contentId: string, identity: string | null) =>
    queryOptions<ReactionCounts>({
      queryKey: identity ? [...nodeKeys.reactions(contentId), identity] : nodeKeys.reactions(contentId),
      queryFn: rpc ? () => readReactions(rpc, contentId, identity) : skipToken,
      staleTime: 0,
    }),
  /** The identity the node holds, as it reports it. */
  nodeIdentity: (rpc: NodeCaller | null) =>
    queryOptions<NodeIdentityInfo>({ queryKey: nodeKeys.nodeIdentity(), queryFn: rpc ? () => rpc.call('get_identity_info', {}) : skipToken, staleTime: 0 }),
  /** The node identity's display name (null: none set). */
  identityName: (rpc: NodeCaller | null) =>
    queryOptions<string | null>({
      queryKey: nodeKeys.identityName(),
      queryFn: rpc
        ? async () => {
            const result = await rpc.call('get_identity_name', {});
            return typeof result?.identity_name === 'string' ? result.identity_name : null;
          }
        : skipToken,
      staleTime: 0,
    }),
  /** The host's node status, through whatever asks the host. No reader: nothing read. */
  hostStatus: (read: (() => Promise<NodeStatus>) | null) =>
    queryOptions<NodeStatus>({ queryKey: nodeKeys.hostStatus(), queryFn: read ?? skipToken, staleTime: 0 }),
  /** An image's display address through whatever reads it (the media store, else the node); null: none. */
  mediaUrl: (hash: string, read: (() => Promise<string | null>) | null) =>
    queryOptions<string | null>({ queryKey: nodeKeys.mediaUrl(hash), queryFn: read ?? skipToken, staleTime: 0 }),
  /** The private spaces the node lists for an account, as listed. */
  privateSpaces: (rpc: NodeCaller | null, account: string) =>
    queryOptions<RawPrivateSpace[]>({
      queryKey: nodeKeys.privateSpaces(account),
      queryFn: rpc ? async () => (await rpc.call('get_my_private_spaces', { user: account }))?.spaces ?? [] : skipToken,
      staleTime: 0,
    }),
  /** The invitations the node holds for an account, as listed. */
  privateSpaceInvites: (rpc: NodeCaller | null, account: string) =>
    queryOptions<RawInvite[]>({
      queryKey: nodeKeys.privateSpaceInvites(account),
      queryFn: rpc ? async () => (await rpc.call('get_my_invites', { user: account }))?.invites ?? [] : skipToken,
      staleTime: 0,
    }),
  /** A private space's members, as listed. */
  spaceMembers: (rpc: NodeCaller | null, spaceId: string) =>
    queryOptions<RawMember[]>({
      queryKey: nodeKeys.spaceMembers(spaceId),
      queryFn: rpc ? async () => (await rpc.call('get_space_members', { space_id: spaceId }))?.members ?? [] : skipToken,
      staleTime: 0,
    }),
  /** One offer in full, as shown to `caller`. */
  sponsorshipOffer: (rpc: NodeCaller | null, offerId: string, caller: string | null) =>
    queryOptions<SponsorshipOfferDetail>({
      queryKey: nodeKeys.sponsorshipOffer(offerId, caller),
      queryFn: rpc ? () => getSponsorshipOffer(rpc, offerId, caller) : skipToken,
      staleTime: 0,
    }),
  /** A sponsor's own offers: each read is a listing signed anew. */
  mySponsorshipOffers: (rpc: NodeCaller | null, sponsor: Signed | null) =>
    queryOptions<MySponsorshipOfferSummary[]>({
      queryKey: nodeKeys.mySponsorshipOffers(sponsor?.publicKey ?? ''),
      queryFn:
        rpc && sponsor
          ? async () => {
              const result = await listMySponsorshipOffers(rpc, sponsor);
              return Array.isArray(result.offers) ? result.offers : [];
            }
          : skipToken,
      staleTime: 0,
    }),
  displayName: displayNameQuery,
  /**
   * The names of a list's members a batch at a time, each batch's names into
   * the cache (and the views) as it completes; a fresh name is not asked
   * again, and a name another view is reading is joined.
   */
  displayNameBatches: (rpc: ProfileRpc | null, ids: readonly string[]) =>
    queryOptions<null>({
      queryKey: nodeKeys.displayNameBatches(ids),
      queryFn: rpc
        ? async ({ client }) => {
            const todo = ids.filter((id) => displayNameKey(id) && !freshDisplayName(client.getQueryState(nodeKeys.displayName(id))));
            for (let i = 0; i < todo.length; i += DISPLAY_NAME_BATCH) {
              await Promise.all(todo.slice(i, i + DISPLAY_NAME_BATCH).map((id) => client.fetchQuery(displayNameQuery(rpc, id))));
            }
            return null;
          }
        : skipToken,
      staleTime: 0,
    }),
  /** The node's sponsorship record of an identity. */
  sponsorshipInfo: (rpc: NodeCaller | null, identity: string) =>
    queryOptions<SponsorshipInfo>({
      queryKey: nodeKeys.sponsorshipInfo(identity),
      queryFn: rpc ? () => getSponsorshipInfo(rpc, identity) : skipToken,
      staleTime: 0,
    }),
  /**
   * The record, then, when it leaves the identity unsponsored under the
   * client's rule, its pending claim; a failed claim read counts as none.
   */
  sponsorshipCheck: (rpc: NodeCaller | null, identity: string, rule: Readonly<SponsorshipOptions>) =>
    queryOptions<SponsorshipCheck>({
      queryKey: nodeKeys.sponsorshipCheck(identity, rule.genesisCountsAsSponsored),
      queryFn: rpc
        ? async () => {
            const info = await getSponsorshipInfo(rpc, identity);
            if (isSponsoredResult(info, rule)) return { info, pendingClaim: null };
            const pendingClaim = await getMyClaimStatus(rpc, identity).then(pendingClaimOf, () => null);
            return { info, pendingClaim };
          }
        : skipToken,
      staleTime: 0,
    }),
};

/**
 * The market's public offers of one type, page by page from offset 0; the
 * next offset counts what the node returned. No client: nothing read.
 */
export function sponsorshipOffersQuery(rpc: NodeCaller | null, offerType: OfferType | null) {
  return infiniteQueryOptions({
    queryKey: nodeKeys.sponsorshipOffers(offerType),
    queryFn: rpc ? ({ pageParam }: { pageParam: number }) => listSponsorshipOffers(rpc, pageParam, SPONSORSHIP_OFFERS_PAGE, offerType) : skipToken,
    initialPageParam: 0,
    getNextPageParam: (last, _pages, offset) => (last.has_more === true ? offset + (Array.isArray(last.offers) ? last.offers.length : 0) : undefined),
    staleTime: 0,
  });
}

export interface SpaceNameLookup {
  client?: QueryClient;
  /** The id the lookup is known by (a normalised form), the space id by default. */
  lookupId?: string;
  /** Whether a lookup that failed is asked again (else once is all). */
  againAfterFailure?: boolean;
  onError?(error: unknown): void;
}

/**
 * Asks the node to look up a space's name, once for the life of the cache
 * (the page's, by default) however many lists see the space unnamed: true
 * when this call asked.
 */
export function askSpaceName(rpc: NodeCaller, spaceId: string, { client = getNodeQueryClient(), lookupId = spaceId, againAfterFailure = false, onError }: SpaceNameLookup = {}): boolean {
  const queryKey = nodeKeys.spaceNameLookup(lookupId);
  const asked = client.getQueryState(queryKey);
  if (asked && !(againAfterFailure && asked.status === 'error' && asked.fetchStatus === 'idle')) return false;
  client
    .fetchQuery({ queryKey, queryFn: async () => (await rpc.call('resolve_space_name', { space_id: spaceId })) ?? null, staleTime: Infinity, gcTime: Infinity })
    .catch((error: unknown) => onError?.(error));
  return true;
}

/** A paged read: the page at an offset, and the offset of the page after it (undefined: none). */
export interface PagedRead<P> {
  readPage(offset: number): Promise<P>;
  nextOffset(page: P, offset: number): number | undefined;
}

/** The pages of one search run, from offset 0; a run's pages are read once. No reader: nothing read. */
export function searchPagesQuery<P>(run: number, request: unknown, read: PagedRead<P> | null) {
  return infiniteQueryOptions<P, Error, InfiniteData<P, number>, QueryKey, number>({
    queryKey: nodeKeys.searchPages(run, request),
    queryFn: read ? ({ pageParam }) => read.readPage(pageParam) : skipToken,
    initialPageParam: 0,
    getNextPageParam: (last, _pages, offset) => read?.nextOffset(last, offset),
    staleTime: Infinity,
    // A run that failed stays failed: a view that mounts on it reads nothing.
    retryOnMount: false,
  });
}

/** A content record through the cache: a read of it already out is joined. */
export function fetchContent(rpc: NodeCaller, contentId: string, client: QueryClient = getNodeQueryClient()): Promise<ContentResult> {
  return client.fetchQuery(nodeQueries.content(rpc, contentId));
}

export function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export interface BoundedPoll<T> {
  /** At most this many reads. */
  polls: number;
  /** Between the end of one read and the start of the next (also before the first). */
  intervalMs: number;
  read(): Promise<T>;
  /** True when the answer ends the poll. */
  done(answer: T): boolean;
  /** Checked before every read: true ends the poll at once. */
  stopped?(): boolean;
  /** A failed read counts as one of the polls; the next one follows. */
  onError?(error: unknown): void;
}

export type PollOutcome = 'done' | 'stopped' | 'exhausted';

/** Reads until an answer is done, the poll is stopped, or its reads are spent. */
export async function pollBounded<T>(poll: BoundedPoll<T>): Promise<PollOutcome> {
  for (let n = 0; n < poll.polls; n++) {
    await delay(poll.intervalMs);
    if (poll.stopped?.()) return 'stopped';
    try {
      if (poll.done(await poll.read())) return 'done';
    } catch (error) {
      poll.onError?.(error);
    }
  }
  return 'exhausted';
}

/**
 * A bounded poll of one cached read: each poll reads the key again through
 * its own query, so an answer that a newer read overtook never reaches the
 * cache, and `done` judges what the cache then holds.
 */
export function pollQuery<T>(
  client: QueryClient,
  queryKey: QueryKey,
  poll: Omit<BoundedPoll<T | undefined>, 'read'>,
): Promise<PollOutcome> {
  return pollBounded<T | undefined>({
    ...poll,
    read: async () => {
      await client.refetchQueries({ queryKey, exact: true }, { throwOnError: true });
      return client.getQueryData<T>(queryKey);
    },
  });
}
