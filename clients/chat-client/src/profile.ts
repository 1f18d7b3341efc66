// The chat's profile: where it differs from the other clients, handed once
// to startClient; the runtime reads each part where it needs it.
import { type ClientProfile, COMMON_TYPE_ERROR, DEFAULT_BROWSER_IDENTITY, DEFAULT_IDENTITY_SOURCE, DEFAULT_PRIVATE_SPACE_VIEWS, DEFAULT_PROFILE_OPTIONS, DEFAULT_SPAM_OPTIONS, DEFAULT_SPONSORSHIP_MARKET, NO_POW_UNTIL_SPONSORED, noErrorHint, sharedBlocklistKey } from 'korvalent-frontend';

export const chatProfile: ClientProfile = {
  name: 'chat',
  rpc: { remoteSigning: false, httpErrorBody: false, logAborts: true, localTimeout: 10_000 },
  connection: { remoteSigner: true, pageRecord: true, watchIdentityWhenConfigured: true },
  root: { nodeIdentity: false, nodeSigner: false, loadedMessage: 'Korvalent WASM loaded successfully' },
  errorPage: { hint: noErrorHint, alert: false, reload: false },
  blocklist: {
    kinds: [
      { type: 'user', list: 'users', tab: 'Users' },
      { type: 'message', list: 'messages', tab: 'Messages' },
      { type: 'channel', list: 'channels', tab: 'Channels' },
      { type: 'server', list: 'servers', tab: 'Servers' },
    ],
    authorFields: ['authorId'],
    labels: {},
    idFormat: 'chat',
    emptyHint: "Use the block button on messages or users to hide content you don't want to see.",
    asksInPage: false,
    emptyIcon: 'block',
    storageKey: sharedBlocklistKey,
  },
  sponsorship: { genesisCountsAsSponsored: true, waitsForAuth: false, bannerHidesDuringFirstCheck: true, bannerOffset: 'measured' },
  sponsorGate: {
    post: `You need a sponsor before you can post. Redeem an invite or request sponsorship — ${NO_POW_UNTIL_SPONSORED}`,
    react: `You need a sponsor before you can react. Redeem an invite or request sponsorship — ${NO_POW_UNTIL_SPONSORED}`,
    createChannel: `You need a sponsor before you can create a channel. Redeem an invite or request sponsorship first — ${NO_POW_UNTIL_SPONSORED}`,
    dm: 'You need a sponsor before you can DM. Redeem an invite or request sponsorship first.',
  },
  memberProfiles: { ...DEFAULT_PROFILE_OPTIONS, chatView: true, waitsForAuth: true, initialsSkipAddressPrefix: true },
  media: {
    compression: 'chat',
    storeMedia: false,
    typeError: COMMON_TYPE_ERROR,
    compressFailure: 'Failed to upload image',
    sendsSpaceId: false,
    passesRefusalThrough: true,
    readFailure: 'Failed to read file as base64',
    uploadFailure: 'Failed to upload image',
  },
  identityGuard: { reads: 'chatIdentity', embeddedNeedsIdentity: false },
  spam: { ...DEFAULT_SPAM_OPTIONS, reasonPlace: 'channel' },
  sponsorshipMarket: DEFAULT_SPONSORSHIP_MARKET,
  // UI
  privateSpaceViews: {
    modeFrom: 'identityMode',
    hasBrowserSeed: true,
    announces: true,
    list: 'invitations',
    create: DEFAULT_PRIVATE_SPACE_VIEWS.create,
    invite: { joinPlace: 'Join a private channel', noun: 'channel', minesInBrowserMode: true, alwaysCodes: false, messageInNodeMode: true },
  },
  identitySigner: { browserSource: 'stored-keypair', requireCompleteRecord: true, nodeLoadingUntilSettled: true },
  identitySource: DEFAULT_IDENTITY_SOURCE,
  identityPage: { layout: 'signer-mode', browser: DEFAULT_BROWSER_IDENTITY, back: { to: '/channels/@me', label: 'Back to Chat' } },
  debugPanel: { modal: true, groupsDigits: true },
};
