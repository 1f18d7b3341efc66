// What the identity pages of the clients share, and where they differ.
import type { Location, To } from 'react-router-dom';

/** Leading zero bits of the identity proof of work made on these pages. */
export const IDENTITY_POW_DIFFICULTY = 20;

export const IDENTITY_ROUTE = '/identity';

export interface IdentityGuardOptions {
  /** What the guard waits on: the signer identity (node or browser mode), or the identity context. */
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
  /** The batched miner, which keeps the page responsive. */
  batchedPow: boolean;
  /** The display-name card beside a valid identity. */
  displayNameCard: boolean;
  /** The typed confirmation; else the browser's confirm(). */
  deleteWithModal: boolean;
  /** Import, the backup prompt before saving, and the invite field. */
  importAndBackup: boolean;
  aboutLastLine: string;
}

/** The browser identity section at its plainest: create and delete, nothing to import. */
export const DEFAULT_BROWSER_IDENTITY: Readonly<BrowserIdentityOptions> = {
  batchedPow: false,
  displayNameCard: false,
  deleteWithModal: false,
  importAndBackup: false,
  aboutLastLine: "If you clear your browser data or use a different browser, you'll need to create a new identity.",
};

/** How the "/identity" page arranges the managed card, the node identity's details and the browser section. */
export type IdentityPageOptions =
  /** The node's identity only: the managed card when embedded, else its details (nothing to back up or delete). */
  | { layout: 'node-held' }
  /** By the identity context's mode: the managed card in node mode, else the node's details or the browser section (with the invite field). */
  | { layout: 'context-mode'; browser: Readonly<BrowserIdentityOptions> }
  /** By the signer identity's mode: the managed card or the browser section, under a header with a link back. */
  | { layout: 'signer-mode'; browser: Readonly<BrowserIdentityOptions>; back: { readonly to: string; readonly label: string } }
  /** Embedded: the managed card with the node's address (before the configuration has said so); else the browser section. */
  | { layout: 'embedded-or-browser'; browser: Readonly<BrowserIdentityOptions> };

export const MANAGED_BY_NODE_TEXT =
  "Managed by the Korvalent app \u2014 the node holds your key and signs on your behalf, so there's nothing to create or unlock here.";
export const RESOLVING_IDENTITY_TEXT = 'Resolving your identity\u2026';
