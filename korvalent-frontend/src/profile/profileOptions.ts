// How a client reads, shows and saves profiles (its profile's
// `memberProfiles`), read by the profile reads, the avatar and the profile
// page. A client without a page of its own takes the default page
// behaviour should it mount one.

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
  powVariant: 'indeterminate-near-end' | 'package';
}

export interface ProfileOptions {
  /** The lenient view (`ChatUserProfile`): any answer exists, and a failed read shows as none (without an error). */
  lenientView: boolean;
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

const DEFAULT_PAGE: Readonly<ProfilePageOptions> = {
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
  powVariant: 'indeterminate-near-end',
};

/** The profiles of a client that keeps no options of its own. */
export const DEFAULT_PROFILE_OPTIONS: Readonly<ProfileOptions> = {
  lenientView: false,
  readsReputation: false,
  waitsForAuth: false,
  initialsSkipAddressPrefix: false,
  savesCombinedPost: false,
  showsNodeRefusal: false,
  page: DEFAULT_PAGE,
};
