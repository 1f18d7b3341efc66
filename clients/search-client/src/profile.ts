// The search's profile: where it differs from the other clients, handed once
// to startClient; the runtime reads each part where it needs it.
import { type ClientProfile, DEFAULT_BROWSER_IDENTITY, DEFAULT_IDENTITY_SOURCE, DEFAULT_MEDIA_OPTIONS, DEFAULT_PRIVATE_SPACE_VIEWS, DEFAULT_PROFILE_OPTIONS, DEFAULT_SPAM_OPTIONS, DEFAULT_SPONSORSHIP_MARKET, POSTS_BLOCK_HINT, searchBlocklistKey, SOCIAL_BLOCK_KINDS, wasmErrorHint } from 'korvalent-frontend';

export const searchProfile: ClientProfile = {
  name: 'search',
  rpc: { remoteSigning: false, httpErrorBody: true, logAborts: false },
  connection: { watchIdentityWhenConfigured: false },
  root: { nodeIdentity: false, nodeSigner: false, loadedMessage: 'Korvalent WASM loaded successfully' },
  errorPage: { hint: wasmErrorHint, alert: false, reload: true },
  blocklist: {
    kinds: SOCIAL_BLOCK_KINDS,
    authorFields: ['author', 'authorId'],
    labels: { post: 'thread' },
    idFormat: 'short-key',
    emptyHint: POSTS_BLOCK_HINT,
    asksInPage: false,
    emptyIcon: 'block',
    storageKey: searchBlocklistKey,
  },
  // Search shows only the result badge.
  sponsorship: { genesisCountsAsSponsored: false, waitsForAuth: true, bannerHidesDuringFirstCheck: true, bannerOffset: 'measured' },
  sponsorGate: {},
  memberProfiles: DEFAULT_PROFILE_OPTIONS,
  media: DEFAULT_MEDIA_OPTIONS,
  identityGuard: { reads: 'context', embeddedNeedsIdentity: false },
  spam: DEFAULT_SPAM_OPTIONS,
  sponsorshipMarket: DEFAULT_SPONSORSHIP_MARKET,
  privateSpaceViews: DEFAULT_PRIVATE_SPACE_VIEWS,
  identitySigner: { browserSource: 'none' },
  identitySource: DEFAULT_IDENTITY_SOURCE,
  identityPage: { layout: 'embedded-or-browser', browser: DEFAULT_BROWSER_IDENTITY },
};
