// How a client carries the private-space views (its profile's
// privateSpaceViews); the default is what a client without views of its
// own would do should it mount one.
export interface PrivateSpaceViewOptions {
  /** Node or browser mode: by running embedded in the shell page (the identity is always the node's), or by the identity mode. */
  modeFrom: 'embedding' | 'identityMode';
  /** Browser mode can seal keys here (else the seed stays with the node and browser-mode actions fail with the seed text). */
  hasBrowserSeed: boolean;
  /** Failures and successes are also announced as notices. */
  announces: boolean;
  /** The sidebar list: invitations with accept and decline above the spaces, or the spaces each with a follow button. */
  list: 'invitations' | 'follows';
  create: {
    /** The create form asks for a description. */
    asksDescription: boolean;
    /** An account known to have no sponsor is refused before anything is sent. */
    refusesUnsponsored: boolean;
    cancelTo: string;
    /** Where a created or joined space opens: "/space/" + hex id, or "/chat/" + the "sp1" id (else hex). */
    opensAt: 'space' | 'chat';
  };
  invite: {
    /** Where the invitee pastes an invite code. */
    joinPlace: string;
    /** "space" or "channel" in the dialog's texts. */
    noun: 'space' | 'channel';
    /** Browser mode mines the invitation (else it only sends). */
    minesInBrowserMode: boolean;
    /** The dialog always speaks of invite codes (else browser mode sends an invitation). */
    alwaysCodes: boolean;
    /** Node mode takes a personal message too. */
    messageInNodeMode: boolean;
  };
}

/** The views as most clients carry them (node mode by embedding, no browser seed, no notices). */
export const DEFAULT_PRIVATE_SPACE_VIEWS: Readonly<PrivateSpaceViewOptions> = {
  modeFrom: 'embedding',
  hasBrowserSeed: false,
  announces: false,
  list: 'invitations',
  create: { asksDescription: false, refusesUnsponsored: false, cancelTo: '/spaces', opensAt: 'chat' },
  invite: { joinPlace: 'Spaces → Join a private space', noun: 'space', minesInBrowserMode: true, alwaysCodes: false, messageInNodeMode: false },
};
