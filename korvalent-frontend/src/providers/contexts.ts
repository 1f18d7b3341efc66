// The contexts of the runtime's node-facing providers and the values they
// carry, apart from the providers themselves, so that the testing entry can
// hand a test its own connection, node identity or sponsorship state
// without mocking modules. The providers import them (never the reverse)
// and give the value types to the runtime's public entry; this file is not
// part of it.
import { createContext } from 'react';

import type { KorvalentRpc, RemoteSignFunction } from '../rpc/rpc';
import type { PendingClaimInfo, SponsorshipDetail, SponsorshipState } from '../sponsorship/sponsorship';

export interface RpcContextValue {
  rpc: KorvalentRpc | null;
  connected: boolean;
  /** Forum and chat: true once a remote signer was registered; never cleared. */
  authReady?: boolean;
  /** Forum and chat. */
  setRemoteSigner?: (publicKey: string, sign: RemoteSignFunction) => void;
  /** True while the node refuses the connection's credential, after a fresh one was asked for. */
  credentialRefused?: boolean;
  /**
   * Whether the node answers: null until the first attempt or request ends,
   * false while nothing answers (the node stopped or never started).
   */
  nodeReachable?: boolean | null;
}

export interface NodeIdentity {
  /** 64 hex digits. */
  publicKey: string;
  /** "vx1..." */
  address: string;
}

export interface NodeIdentityContextValue {
  identity: NodeIdentity | null;
  isLoading: boolean;
  error: string | null;
  /** Message bytes to the 64 signature bytes, or null. */
  sign(message: Uint8Array): Promise<Uint8Array | null>;
  refetch(): void;
}

export interface SponsorshipContextValue {
  isSponsored: SponsorshipState;
  isChecking: boolean;
  /** True once a check for the current identity has finished. */
  hasChecked: boolean;
  error: string | null;
  sponsorPubkey: string | null;
  detail: SponsorshipDetail | null;
  pendingClaim: PendingClaimInfo | null;
  refresh(): Promise<void>;
}

export const RpcContext = createContext<RpcContextValue | null>(null);
export const NodeIdentityContext = createContext<NodeIdentityContextValue | null>(null);
export const SponsorshipContext = createContext<SponsorshipContextValue | null>(null);
