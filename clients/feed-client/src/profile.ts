// The feed's profile: where it differs from the other clients, handed once
// to startClient; the runtime reads each part where it needs it.
import { type ClientProfile, coreErrorHint, DEFAULT_MEDIA_OPTIONS, DEFAULT_SPAM_OPTIONS, NO_POW_UNTIL_SPONSORED, POSTS_BLOCK_HINT, sharedBlocklistKey, SOCIAL_BLOCK_KINDS, SPONSOR_POST_REFUSAL, SPONSOR_REACT_REFUSAL } from 'korvalent-frontend';

export const feedProfile: ClientProfile = {
  name: 'feed',
  rpc: { remoteSigning: false, httpErrorBody: true, logAborts: true },
  connection: { watchIdentityWhenConfigured: true },
  root: { nodeIdentity: true, nodeSigner: false, loadedMessage: 'Korvalent WASM loaded successfully' },
  errorPage: { hint: coreErrorHint, alert: true, reload: true },
  blocklist: {
    kinds: SOCIAL_BLOCK_KINDS,
    authorFields: ['author', 'authorId'],
    labels: {},
    idFormat: 'feed',
    emptyHint: POSTS_BLOCK_HINT,
    asksInPage: false,
    emptyIcon: 'block',
    storageKey: sharedBlocklistKey,
  },
  // The banner wraps to two lines in a narrow window: a fixed 40 px would lay it over the header.
  sponsorship: { genesisCountsAsSponsored: false, waitsForAuth: false, bannerHidesDuringFirstCheck: false, bannerOffset: 'measured', recheckMs: 10_000 },
  sponsorGate: {
    post: SPONSOR_POST_REFUSAL,
    reply: 'You need a sponsor before you can reply. Ask a member to sponsor you, or redeem an invite to get sponsored.',
    react: SPONSOR_REACT_REFUSAL,
    createSpace: `You need a sponsor before you can create a space — ${NO_POW_UNTIL_SPONSORED}`,
    createPrivateSpace: 'You need a sponsor before you can create a space. Redeem an invite or request sponsorship first.',
    saveProfile: `Your identity is not sponsored yet. Find a sponsor before updating your profile — ${NO_POW_UNTIL_SPONSORED}`,
  },
  memberProfiles: {
    chatView: false,
    readsReputation: true,
    waitsForAuth: false,
    initialsSkipAddressPrefix: false,
    savesCombinedPost: true,
    showsNodeRefusal: true,
    page: {
      acceptsAnyRouteKey: true,
      notFoundLink: { to: '/', text: 'Go to Feed' },
      nameWholeUpTo: 16,
      showsAchievements: true,
      linksSavedAndSettings: true,
      otherProfileAction: 'viewPosts',
      saveNeedsConnectionAndSponsor: true,
      texts: {
        notConnected: 'Not connected or no identity',
        saveFailed: 'Failed to submit profile',
        miningFailed: 'Mining failed. Please try again.',
        uploading: 'Uploading avatar...',
        // The estimate of this machine follows in brackets once it has one.
        mining: 'Profile updates require proof-of-work',
        submitting: 'Submitting to network...',
      },
      powVariant: 'package',
    },
  },
  media: {
    ...DEFAULT_MEDIA_OPTIONS,
    typeError: (type) => `Unsupported image type "${type || 'unknown'}". Use JPEG, PNG, GIF, or WebP.`,
    sendsSpaceId: true,
  },
  identityGuard: { reads: 'context', embeddedNeedsIdentity: true },
  spam: DEFAULT_SPAM_OPTIONS,
};
