// How a client reads spaces, threads, replies and reactions: one options
// object in each client's profile, read by the shared hooks (createContentReads).
import type { RecordForms } from './records';

export interface SpaceListOptions {
  /** The caches' key (memory and the "sc:" store). */
  cacheKey: string;
  /** Follow the node's pages up to its total, or read the first 100 only. */
  allPages: boolean;
  /** Hide every space that carries an app tag, whatever its class. */
  hideAppSpaces: boolean;
  /** Also ask for names of the form "Space " + eight hex digits (shown until resolved). */
  askPlaceholderNames: boolean;
  /** The re-read after a batch of name lookups. */
  rereadAfterNamesMs: number;
  /** Re-reads of an empty list (a node still syncing), page-wide; null: none. */
  emptyRetry: { times: number; intervalMs: number } | null;
  /** An empty list is cached like any other (else it is never kept). */
  cacheEmpty: boolean;
  /** The read that follows a stored list shows the loading state. */
  refreshAfterStoredShowsLoading: boolean;
}

/** How a client reads content (its profile's `contentReads`). */
export interface ContentReadOptions {
  /** The log's client name. */
  logName: string;
  /** Reads wait for the remote signer as well as the connection. */
  requireAuthReady: boolean;
  forms: Readonly<RecordForms>;
  spaces: Readonly<SpaceListOptions>;
  /** Bodies that missed their deadline are shown with the unavailable texts. */
  markUnavailable: boolean;
  /** A thread the node holds without its body is recovered like a missing one. */
  recoverThreadBody: boolean;
  /** After a wave of 20 reply bodies, the next missing ones are asked for. */
  replyWaves: boolean;
  /** The reaction bar also reads the identity's own reactions (outside the shell, with a browser identity). */
  ownReactions: boolean;
}

