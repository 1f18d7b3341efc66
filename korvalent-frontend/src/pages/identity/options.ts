// What the identity pages of the clients share, and where they differ.
import type { Location, To } from 'react-router-dom';

/** Leading zero bits of the identity proof of work made on these pages. */
export const IDENTITY_POW_DIFFICULTY = 20;

export const IDENTITY_ROUTE = '/identity';

export type IdentityPageClient = 'forum' | 'feed' | 'chat' | 'search';

export interface IdentityGuardOptions {
  /** What the guard waits on: the chat's identity (node or browser mode), or the identity context. */
  reads: 'chatIdentity' | 'context';
  /** Embedded in the shell page, a missing identity still sends to the identity page (else the node holds it). */
  embeddedNeedsIdentity: boolean;
}

/** The navigation state the guard leaves for the identity page. */
export interface IdentityRouteState {
  from?: Location;
  /** The stored identity has no seed and must be replaced. */
  needsUpgrade?: boolean;
}

/** The page the guard came from, else "/". */
export function returnTarget(state: unknown): To {
  const from = (state as IdentityRouteState | null)?.from;
  if (from && typeof from.pathname === 'string') {
    return { pathname: from.pathname, search: from.search ?? '', hash: from.hash ?? '' };
  }
  return '/';
}

export interface BrowserIdentityOptions {
  /** Feed: the batched miner, which keeps the page responsive. */
  batchedPow: boolean;
  /** Feed: the display-name card beside a valid identity. */
  displayNameCard: boolean;
  /** Feed: the typed confirmation; else the browser's confirm(). */
  deleteWithModal: boolean;
  /** Feed: import, the backup prompt before saving, and the invite field. */
  importAndBackup: boolean;
  aboutLastLine: string;
}

const ABOUT_NEW_BROWSER =
  "If you clear your browser data or use a different browser, you'll need to create a new identity.";
const ABOUT_IMPORT =
  "If you clear your browser data or use a different browser, you'll need to import your identity using your backup seed.";

export const BROWSER_IDENTITY_CLIENT_OPTIONS = {
  feed: {
    batchedPow: true,
    displayNameCard: true,
    deleteWithModal: true,
    importAndBackup: true,
    aboutLastLine: ABOUT_IMPORT,
  },
  chat: {
    batchedPow: false,
    displayNameCard: false,
    deleteWithModal: false,
    importAndBackup: false,
    aboutLastLine: ABOUT_NEW_BROWSER,
  },
  search: {
    batchedPow: false,
    displayNameCard: false,
    deleteWithModal: false,
    importAndBackup: false,
    aboutLastLine: ABOUT_NEW_BROWSER,
  },
} as const satisfies Record<'feed' | 'chat' | 'search', BrowserIdentityOptions>;

export const MANAGED_BY_NODE_TEXT =
  "Managed by the Korvalent app \u2014 the node holds your key and signs on your behalf, so there's nothing to create or unlock here.";
export const RESOLVING_IDENTITY_TEXT = 'Resolving your identity\u2026';
