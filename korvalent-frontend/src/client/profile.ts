// A client's profile: everything in which one client differs from the
// others, in one object that the client hands to `startClient` once. The
// root provides it to the whole tree; the runtime's hooks and components
// read what they need from it (`useClientProfile`) and name no client.
import { createContext, useContext } from 'react';

import type { ErrorPageOptions } from '../components/ErrorBoundary';
import type { BlocklistClientOptions } from '../blocklist/blocklist';
import type { MediaClientOptions } from '../media/media';
import type { SponsorshipMarketOptions } from '../sponsorship/marketOptions';
import type { ProfileOptions } from '../profile/profileOptions';
import type { IdentityGuardOptions, IdentityPageOptions } from '../pages/identity/options';
import type { RpcClientOptions } from '../rpc/rpc';
import type { SpamClientOptions } from '../spam/spam';
import type { SponsorGateTexts, SponsorshipOptions } from '../sponsorship/sponsorship';
import type { DebugPanelOptions } from '../components/debugPanelOptions';
import type { PrivateSpaceViewOptions } from '../components/privateSpaces/options';
import type { IdentitySignerOptions } from '../hooks/identitySignerOptions';
import type { IdentitySourceOptions } from '../providers/identitySourceOptions';
import type { KeyboardClientOptions } from '../providers/keyboardOptions';
import type { ContentReadOptions } from '../content/options';
import type { PrivateSpaceClientOptions } from '../privateSpaces/privateSpaces';
import type { SignedActionOptions } from '../signing/signedActions';
import type { SpaceKeyStoreLayout } from '../privateSpaces/spaceKeyStore';

/** The clients of the suite, as the shell page names them (hand-overs, page records). */
export type ClientName = 'forum' | 'feed' | 'chat' | 'wiki' | 'search';

/** What a client's connection offers beyond the connection itself. */
export interface RpcConnectionOptions {
  /** Offer authReady and setRemoteSigner. */
  remoteSigner?: boolean;
  /** Keep the connection in a page-global record that a new mount reuses. */
  pageRecord?: boolean;
  /** Watch the browser identity also while embedded with a configuration. */
  watchIdentityWhenConfigured?: boolean;
}

/** What a client's root mounts around its application. */
export interface ClientRootOptions {
  /** Mount the node-held identity around the application. */
  nodeIdentity: boolean;
  /**
   * Register the node identity as the connection's signer (the transport
   * then signs every request so, and the registration is what makes the
   * connection auth-ready).
   */
  nodeSigner: boolean;
  /** Logged once the core has loaded (through the client's logger when it has one). */
  loadedMessage: string;
  /**
   * Leave out the strip along the top edge that says the node cannot be
   * reached, for a client that says so where its sending is paused.
   */
  noNodeDownStrip?: boolean;
}

export interface ClientProfile {
  readonly name: ClientName;
  /** The transport's options. */
  readonly rpc: Readonly<RpcClientOptions>;
  /** The node connection's options. */
  readonly connection: Readonly<RpcConnectionOptions>;
  readonly root: Readonly<ClientRootOptions>;
  /** The page shown when the tree fails. */
  readonly errorPage: Readonly<ErrorPageOptions>;
  /** The list of users and content hidden here (a client without one offers no blocking). */
  readonly blocklist?: Readonly<BlocklistClientOptions>;
  /** How the sponsorship state is read, re-checked and announced. */
  readonly sponsorship: Readonly<SponsorshipOptions>;
  /** What an unsponsored identity is told in place of each action the client gates. */
  readonly sponsorGate: SponsorGateTexts;
  /** How members' profiles are read, shown and saved. */
  readonly memberProfiles: Readonly<ProfileOptions>;
  /** How images are checked, compressed, uploaded and kept. */
  readonly media: Readonly<MediaClientOptions>;
  /** What the guard of identity-only routes waits on. */
  readonly identityGuard: Readonly<IdentityGuardOptions>;
  /** How spam reports are offered and their status shown. */
  readonly spam: Readonly<SpamClientOptions>;
  /** How the sponsorship market is shown and its offers made and claimed. */
  readonly sponsorshipMarket: Readonly<SponsorshipMarketOptions>;

  /** How the private-space views decide the mode, create, join, invite and list. */
  readonly privateSpaceViews: Readonly<PrivateSpaceViewOptions>;
  /** Where the identity signer takes a browser identity's key from. */
  readonly identitySigner: Readonly<Omit<IdentitySignerOptions, 'parentConfigStore'>>;
  /** Which identity the identity context presents: the node's, the stored one, or either by mode. */
  readonly identitySource: Readonly<IdentitySourceOptions>;
  /** The "/identity" page's arrangement of the shared pieces (a client without one has no such page). */
  readonly identityPage?: Readonly<IdentityPageOptions>;
  /** How the node debug panel is shown (without it: inline, digits ungrouped). */
  readonly debugPanel?: Readonly<DebugPanelOptions>;
  /** What the keyboard shortcuts call a row and where "n" goes (a client without it mounts no keyboard navigation). */
  readonly keyboard?: Readonly<KeyboardClientOptions>;
  /** How posts, replies, reactions and reports are signed and sent (a client without one signs none). */
  readonly signedActions?: Readonly<SignedActionOptions>;
  /** The texts and proofs of private-space actions (a client without one has no private spaces). */
  readonly privateSpaces?: Readonly<PrivateSpaceClientOptions>;
  /** Where the page keeps the private-space keys (a client without one keeps none). */
  readonly spaceKeys?: Readonly<SpaceKeyStoreLayout>;
  /** How spaces, threads, replies and reactions are read (a client without one reads its own way). */
  readonly contentReads?: Readonly<ContentReadOptions>;
}

/** Provided by the client's root (and by the testing entry's TestClientProfile). */
export const ClientProfileContext = createContext<ClientProfile | null>(null);

/** The profile of the client this tree belongs to. */
export function useClientProfile(): ClientProfile {
  const profile = useContext(ClientProfileContext);
  if (!profile) throw new Error('useClientProfile must be used within a client root (or a test client profile)');
  return profile;
}
