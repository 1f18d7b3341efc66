// How each client carries the sponsorship market: one options object per
// client, read by the market's calls and views. The chat mounts only its
// find-a-sponsor dialog; the wiki and search have no market of their own and
// take the forum's behaviour should they mount one.
import type { ClientName } from '../client/profile';

export type MarketTab = 'find' | 'my-offers' | 'status';

export interface SponsorshipMarketTexts {
  tabs: Readonly<Record<MarketTab, { label: string; tooltip?: string }>>;
  findIntro: string;
  /** The empty find tab's heading; null shows the text alone. */
  findEmptyTitle: string | null;
  findEmptyText: string;
  myOffersIntro: string;
  myOffersEmptyTitle: string | null;
  myOffersEmptyText: string;
  /** The minimum-difficulty hint before its range. */
  difficultyIntro: string;
  /** A sponsor offer that could not be signed. */
  signOfferFailed: string;
  /** The create dialog's texts for a missing connection or identity; null does nothing. */
  notConnected: string | null;
  noIdentity: string | null;
}

export interface SponsorshipMarketOptions {
  /** Sponsors and claimants by display name (else by their shortened keys). */
  showsDisplayNames: boolean;
  /** Where the hidden onboarding sponsors are dropped: from each page the offer hook loads, or from the page's visible list. */
  hidesOnboardingSponsors: 'inOfferHook' | 'inVisibleList';
  /** The pending-claims badge says "n pending application(s) to review" as its tooltip. */
  pendingBadgeTooltip: boolean;
  /** A pending claim disables every claim button (else only its own offer's). */
  pendingClaimBlocksAllOffers: boolean;
  /** A failed offer-detail load is shown with "Dismiss". */
  showsDetailError: boolean;
  /** "Create Invite Link" on the own-offers tab. */
  offersInviteLinks: boolean;
  /** The page re-checks the sponsorship state right after a claim. */
  rechecksAfterClaim: boolean;
  /** A successful claim switches the dialog to a confirmation (else it closes). */
  confirmsClaim: boolean;
  /** create_sponsorship_offer carries auto_approve false. */
  sendsAutoApprove: boolean;
  texts: Readonly<SponsorshipMarketTexts>;
}

const DIFFICULTY_INTRO = 'Minimum 8 bits — the network requires real proof-of-work from claimants';

const FORUM_MARKET: Readonly<SponsorshipMarketOptions> = {
  showsDisplayNames: true,
  hidesOnboardingSponsors: 'inOfferHook',
  pendingBadgeTooltip: true,
  pendingClaimBlocksAllOffers: true,
  showsDetailError: true,
  offersInviteLinks: false,
  rechecksAfterClaim: false,
  confirmsClaim: false,
  sendsAutoApprove: false,
  texts: {
    tabs: {
      find: { label: 'Get Sponsored', tooltip: 'Browse and claim sponsorship offers from other users' },
      'my-offers': { label: 'Sponsor Others', tooltip: 'Manage offers you created and review pending applications' },
      status: { label: 'My Status', tooltip: 'View your current sponsorship status' },
    },
    findIntro:
      'Browse open sponsorship offers from existing members and apply to get sponsored. Once sponsored, you can create content on the network.',
    findEmptyTitle: 'No open offers to claim',
    findEmptyText:
      'There are no sponsorship offers available right now. Check back later, or share your public key with an existing member who can sponsor you directly.',
    myOffersIntro: 'Create offers to sponsor new users. Review and approve applications from people who want to join the network.',
    myOffersEmptyTitle: 'No offers created yet',
    myOffersEmptyText: "You haven't created any sponsorship offers. Create one to help new users join the network.",
    difficultyIntro: DIFFICULTY_INTRO,
    signOfferFailed: 'Failed to sign request. Check your identity.',
    notConnected: 'Not connected to node - please wait for connection',
    noIdentity: 'No identity loaded',
  },
};

const FEED_MARKET: Readonly<SponsorshipMarketOptions> = {
  showsDisplayNames: false,
  hidesOnboardingSponsors: 'inVisibleList',
  pendingBadgeTooltip: false,
  pendingClaimBlocksAllOffers: false,
  showsDetailError: false,
  offersInviteLinks: true,
  rechecksAfterClaim: true,
  confirmsClaim: true,
  sendsAutoApprove: true,
  texts: {
    tabs: { find: { label: 'Find a Sponsor' }, 'my-offers': { label: 'My Offers' }, status: { label: 'My Status' } },
    findIntro: 'Browse open sponsorship offers from existing members. Claim an offer to request sponsorship.',
    findEmptyTitle: null,
    findEmptyText: 'No sponsorship offers available right now. Check back later, or share your public key with an existing member.',
    myOffersIntro: 'Create and manage your sponsorship offers. Approve or reject claims from applicants.',
    myOffersEmptyTitle: null,
    myOffersEmptyText: "You haven't created any sponsorship offers yet. Create one to help new users join the network.",
    difficultyIntro: `${DIFFICULTY_INTRO}. Higher values require more work`,
    signOfferFailed: 'Failed to sign offer. Check your identity.',
    notConnected: null,
    noIdentity: null,
  },
};

/** Each client's sponsorship market. */
export const SPONSORSHIP_MARKET_CLIENT_OPTIONS: Readonly<Record<ClientName, Readonly<SponsorshipMarketOptions>>> = {
  forum: FORUM_MARKET,
  feed: FEED_MARKET,
  chat: FORUM_MARKET,
  wiki: FORUM_MARKET,
  search: FORUM_MARKET,
};
