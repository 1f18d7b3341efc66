// The query keys of the node's reads, by record kind.
import type { OfferType } from '../ids/identifiers';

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
