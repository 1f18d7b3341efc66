// The wiki's profile: where it differs from the other clients, handed once
// to startClient; the runtime reads each part where it needs it.
import { ActionType, type ClientProfile, DEFAULT_IDENTITY_SOURCE, DEFAULT_MEDIA_OPTIONS, DEFAULT_PRIVATE_SPACE_VIEWS, DEFAULT_PROFILE_OPTIONS, DEFAULT_SPONSORSHIP_MARKET, NO_POW_UNTIL_SPONSORED, wasmErrorHint } from 'korvalent-frontend';

export const wikiProfile: ClientProfile = {
  name: 'wiki',
  rpc: { remoteSigning: false, httpErrorBody: true, logAborts: false },
  connection: { watchIdentityWhenConfigured: true },
  root: { nodeIdentity: true, nodeSigner: false, loadedMessage: 'Korvalent WASM loaded successfully' },
  errorPage: { hint: wasmErrorHint, alert: false, reload: true },
  sponsorship: { genesisCountsAsSponsored: true, waitsForAuth: false, bannerHidesDuringFirstCheck: true, bannerOffset: 'measured' },
  sponsorGate: {
    editPage: `You need a sponsor before you can create or edit pages. Redeem an invite or request sponsorship — ${NO_POW_UNTIL_SPONSORED}`,
    engage: 'You need a sponsor before you can engage.',
  },
  memberProfiles: DEFAULT_PROFILE_OPTIONS,
  media: DEFAULT_MEDIA_OPTIONS,
  identityGuard: { reads: 'context', embeddedNeedsIdentity: false },
  spam: { reasonPlace: 'space', reportNeedsSponsorship: true, failedStatusShowsError: true },
  sponsorshipMarket: DEFAULT_SPONSORSHIP_MARKET,
  privateSpaceViews: DEFAULT_PRIVATE_SPACE_VIEWS,
  identitySigner: { browserSource: 'seed-per-signature' },
  identitySource: DEFAULT_IDENTITY_SOURCE,
  signedActions: {
    // The wiki's signer yields nothing without an identity.
    signErrors: {
      post: 'Identity required',
      reply: 'Identity required',
      // The keep-alive's own words for a signer that yields nothing.
      engagement: 'Failed to sign',
      spamReport: 'Identity required',
      counterAttestation: 'Identity required',
    },
    privateFlag: 'prefix',
    // A real proof at the wiki's 10 bits, which the node checks like the
    // forum's, instead of a best digest sent after a time limit.
    counterAction: ActionType.SpamAttestation,
    counterDifficulty: 10,
    counterFailure: 'Failed to defend content',
    postMediaRefs: false,
    replyMediaRefs: false,
    postNotConnectedError: null,
  },
};
