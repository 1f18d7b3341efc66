// How each client carries the private-space views: one options object per
// client. The wiki and search carry none of them and take the forum's
// behaviour should they mount one.
import type { ClientName } from '../../client/profile';

export interface PrivateSpaceViewOptions {
  /** Node or browser mode: by running embedded in the shell page (the identity is always the node's), or by the identity mode. */
  modeFrom: 'embedding' | 'identityMode';
  /** Browser mode can seal keys here (else the seed stays with the node and browser-mode actions fail with the seed text). */
  hasBrowserSeed: boolean;
  /** Failures and successes are also announced as notices. */
  announces: boolean;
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

const FORUM_VIEWS: Readonly<PrivateSpaceViewOptions> = {
  modeFrom: 'embedding',
  hasBrowserSeed: false,
  announces: false,
  create: { asksDescription: false, refusesUnsponsored: false, cancelTo: '/spaces', opensAt: 'chat' },
  invite: { joinPlace: 'Spaces → Join a private space', noun: 'space', minesInBrowserMode: true, alwaysCodes: false, messageInNodeMode: false },
};

/** Each client's private-space views. */
export const PRIVATE_SPACE_VIEW_CLIENT_OPTIONS: Readonly<Record<ClientName, Readonly<PrivateSpaceViewOptions>>> = {
  forum: FORUM_VIEWS,
  feed: {
    modeFrom: 'identityMode',
    hasBrowserSeed: true,
    announces: true,
    create: { asksDescription: true, refusesUnsponsored: true, cancelTo: '/discover', opensAt: 'space' },
    invite: { joinPlace: 'Discover → Join a private space', noun: 'space', minesInBrowserMode: false, alwaysCodes: true, messageInNodeMode: true },
  },
  chat: {
    modeFrom: 'identityMode',
    hasBrowserSeed: true,
    announces: true,
    create: FORUM_VIEWS.create,
    invite: { joinPlace: 'Join a private channel', noun: 'channel', minesInBrowserMode: true, alwaysCodes: false, messageInNodeMode: true },
  },
  wiki: FORUM_VIEWS,
  search: FORUM_VIEWS,
};
