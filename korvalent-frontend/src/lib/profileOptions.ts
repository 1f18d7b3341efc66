// How each client reads, shows and saves profiles: one options object per
// client, read by the profile reads, the avatar and the profile page. Only
// the forum and the feed have a profile page; the others keep the forum's
// page behaviour should they mount one.
import type { ClientName } from '../client/profile';

export interface ProfilePageOptions {
  /** Any route key names whose profile is shown (else only 64 hex digits or a "vx1" address). */
  acceptsAnyRouteKey: boolean;
  /** The way out of "Profile Not Found". */
  notFoundLink: { to: string; text: string };
  /** A key up to this length is shown whole in place of a missing name (0: always shortened). */
  nameWholeUpTo: number;
  showsAchievements: boolean;
  /** The own profile links to the saved posts and the settings. */
  linksSavedAndSettings: boolean;
  /** Someone else's profile offers the client's message button, or a link to their posts. */
  otherProfileAction: 'message' | 'viewPosts';
  /** A save needs a connected node, and is refused for an identity known to have no sponsor. */
  saveNeedsConnectionAndSponsor: boolean;
  /** The texts while saving and of its failures. */
  texts: {
    notConnected: string;
    saveFailed: string;
    /** A failed mining run reads as this (null: as its own message). */
    miningFailed: string | null;
    uploading: string;
    mining: string;
    submitting: string;
  };
  /** The mining view's look (PowProgress variant). */
  powVariant: 'forum' | 'package';
}

export interface ProfileOptions {
  /** The chat's profile view: any answer exists, and a failed read shows as none (without an error). */
  chatView: boolean;
  /** The profile view carries the member's reputation. */
  readsReputation: boolean;
  /** Reads wait for the remote signer as well as the connection. */
  waitsForAuth: boolean;
  /** Initials of an address skip its "vx1" or "qn1" prefix. */
  initialsSkipAddressPrefix: boolean;
  /** A save is one post of avatar and info together (else an avatar post, then an info post). */
  savesCombinedPost: boolean;
  /** A refused profile post shows the node's text (else the form's own). */
  showsNodeRefusal: boolean;
  page: Readonly<ProfilePageOptions>;
}

const FORUM_PAGE: Readonly<ProfilePageOptions> = {
  acceptsAnyRouteKey: false,
  notFoundLink: { to: '/spaces', text: 'Go to Spaces' },
  nameWholeUpTo: 0,
  showsAchievements: false,
  linksSavedAndSettings: false,
  otherProfileAction: 'message',
  saveNeedsConnectionAndSponsor: false,
  texts: {
    notConnected: 'Not connected',
    saveFailed: 'Failed to save profile',
    miningFailed: null,
    uploading: 'Uploading...',
    mining: 'Mining PoW...',
    submitting: 'Submitting...',
  },
  powVariant: 'forum',
};

const FORUM_PROFILE: Readonly<ProfileOptions> = {
  chatView: false,
  readsReputation: false,
  waitsForAuth: false,
  initialsSkipAddressPrefix: false,
  savesCombinedPost: false,
  showsNodeRefusal: false,
  page: FORUM_PAGE,
};

/** Each client's profiles. */
export const PROFILE_CLIENT_OPTIONS: Readonly<Record<ClientName, Readonly<ProfileOptions>>> = {
  forum: FORUM_PROFILE,
  feed: {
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
  chat: { ...FORUM_PROFILE, chatView: true, waitsForAuth: true, initialsSkipAddressPrefix: true },
  wiki: FORUM_PROFILE,
  search: FORUM_PROFILE,
};
