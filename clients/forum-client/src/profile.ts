// The forum's profile: where it differs from the other clients, handed once
// to startClient; the runtime reads each part where it needs it.
import { ActionType, type ClientProfile, coreErrorHint, DEFAULT_MEDIA_OPTIONS, DEFAULT_PRIVATE_SPACE_VIEWS, DEFAULT_PRIVATE_SPACES, DEFAULT_PROFILE_OPTIONS, DEFAULT_RECORD_FORMS, DEFAULT_SIGNED_ACTIONS, DEFAULT_SPACE_KEY_LAYOUT, DEFAULT_SPAM_OPTIONS, DEFAULT_SPONSORSHIP_MARKET, POSTS_BLOCK_HINT, sharedBlocklistKey, SOCIAL_BLOCK_KINDS, SPONSOR_POST_REFUSAL, SPONSOR_REACT_REFUSAL } from 'korvalent-frontend';

export const forumProfile: ClientProfile = {
  name: 'forum',
  rpc: { remoteSigning: true, httpErrorBody: true, logAborts: true },
  connection: { remoteSigner: true, pageRecord: true, watchIdentityWhenConfigured: true },
  root: { nodeIdentity: true, nodeSigner: true, loadedMessage: 'WASM modules loaded successfully' },
  errorPage: { hint: coreErrorHint, alert: true, reload: true },
  blocklist: {
    kinds: SOCIAL_BLOCK_KINDS,
    authorFields: ['author'],
    labels: { post: 'thread' },
    idFormat: 'short-key',
    emptyHint: POSTS_BLOCK_HINT,
    asksInPage: true,
    emptyIcon: 'shield',
    storageKey: sharedBlocklistKey,
  },
  sponsorship: { genesisCountsAsSponsored: false, waitsForAuth: true, bannerHidesDuringFirstCheck: true, bannerOffset: 'measured', recheckMs: 30_000 },
  sponsorGate: {
    post: SPONSOR_POST_REFUSAL,
    reply: SPONSOR_POST_REFUSAL,
    react: SPONSOR_REACT_REFUSAL,
    dm: 'You need a sponsor before you can DM.',
  },
  memberProfiles: DEFAULT_PROFILE_OPTIONS,
  media: DEFAULT_MEDIA_OPTIONS,
  identityGuard: { reads: 'context', embeddedNeedsIdentity: false },
  spam: DEFAULT_SPAM_OPTIONS,
  sponsorshipMarket: DEFAULT_SPONSORSHIP_MARKET,
  // UI
  privateSpaceViews: DEFAULT_PRIVATE_SPACE_VIEWS,
  identitySigner: { nodeOnly: true, browserSource: 'none' },
  identitySource: { presentsNode: 'always', storedCarriesMode: false, datesNodeRecord: true, warnsOnChange: true, validNeedsKey: true },
  identityPage: { layout: 'node-held' },
  debugPanel: { modal: false, groupsDigits: false },
  keyboard: { item: 'thread', engage: true, composePath: null },
  signedActions: DEFAULT_SIGNED_ACTIONS,
  privateSpaces: {
    ...DEFAULT_PRIVATE_SPACES,
    // The forum also waits for request authentication (not for invite codes).
    requireAuth: true,
    notConnected: 'Not connected or auth not ready',
    invitePow: { action: ActionType.Invite, over: 'invitee-key' },
  },
  spaceKeys: DEFAULT_SPACE_KEY_LAYOUT,
  contentReads: {
    logName: 'forum-client',
    requireAuthReady: true,
    forms: DEFAULT_RECORD_FORMS,
    spaces: {
      cacheKey: 'spaces',
      allPages: true,
      hideAppSpaces: false,
      askPlaceholderNames: true,
      rereadAfterNamesMs: 1_500,
      emptyRetry: null,
      cacheEmpty: true,
      refreshAfterStoredShowsLoading: false,
    },
    markUnavailable: true,
    recoverThreadBody: true,
    replyWaves: true,
    ownReactions: false,
  },
};
