// How a client carries the sponsorship market (its profile's
// `sponsorshipMarket`), read by the market's calls and views. A client
// without a market of its own takes the default should it mount one.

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

/** The minimum-difficulty hint's opening words. */
export const MARKET_DIFFICULTY_INTRO = 'Minimum 8 bits — the network requires real proof-of-work from claimants';

/** The market of a client that keeps no options of its own. */
export const DEFAULT_SPONSORSHIP_MARKET: Readonly<SponsorshipMarketOptions> = {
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
    difficultyIntro: MARKET_DIFFICULTY_INTRO,
    signOfferFailed: 'Failed to sign request. Check your identity.',
    notConnected: 'Not connected to node - please wait for connection',
    noIdentity: 'No identity loaded',
  },
};
