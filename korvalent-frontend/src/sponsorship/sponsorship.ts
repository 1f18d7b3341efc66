// The node's sponsorship records, their calls, and the gate that refuses a
// gated action locally before any proof of work is mined or anything is
// sent. The node stays the authority: an undetermined state lets the action go.
import type { NodeCall } from '../rpc/nodeMethods';
import type { GetMyClaimStatusResult, SponsorshipInfo } from '../types/node';

export interface SponsorshipDetail {
  depth: number;
  probationary: boolean;
  isUnderPenalty: boolean;
  createdAt: number | null;
  isGenesis: boolean;
}

export interface PendingClaimInfo {
  offerId: string;
  claimedAt: number;
  offerExpiresAt: number;
  sponsorPubkey: string;
}

/** What the calls need of the transport (KorvalentRpc has it). */
export interface SponsorshipRpc {
  call: NodeCall;
}

export function getSponsorshipInfo(rpc: SponsorshipRpc, identityPubkey: string): Promise<SponsorshipInfo> {
  return rpc.call('get_sponsorship_info', { identity_pubkey: identityPubkey });
}

export function getMyClaimStatus(rpc: SponsorshipRpc, claimantPubkey: string): Promise<GetMyClaimStatusResult> {
  return rpc.call('get_my_claim_status', { claimant_pubkey: claimantPubkey });
}

export function sponsorshipDetail(info: SponsorshipInfo): SponsorshipDetail {
  return {
    depth: typeof info.depth === 'number' ? info.depth : 0,
    probationary: info.probationary === true,
    isUnderPenalty: info.under_penalty === true,
    createdAt: typeof info.created_at === 'number' ? info.created_at : null,
    isGenesis: info.is_genesis === true,
  };
}

export function pendingClaimOf(status: GetMyClaimStatusResult | null | undefined): PendingClaimInfo | null {
  if (!status || status.has_pending_claim !== true || !status.offer_id) return null;
  return {
    offerId: status.offer_id,
    claimedAt: typeof status.claimed_at === 'number' ? status.claimed_at : 0,
    offerExpiresAt: typeof status.offer_expires_at === 'number' ? status.offer_expires_at : 0,
    sponsorPubkey: typeof status.sponsor_pubkey === 'string' ? status.sponsor_pubkey : '',
  };
}

/** true, false, or null while it cannot be told. */
export type SponsorshipState = boolean | null;

export interface SponsorshipOptions {
  /** A genesis identity counts as sponsored (else is_sponsored alone decides). */
  genesisCountsAsSponsored: boolean;
  /** The state is asked for only once the remote signer is ready. */
  waitsForAuth: boolean;
  /** The fixed banner hides while the identity's first check runs. */
  bannerHidesDuringFirstCheck: boolean;
  /** The page offset the fixed banner sets: its measured height (kept on resize), or a fixed value. */
  bannerOffset: 'measured' | string;
  /** How often the sponsorship provider checks again while unsponsored (a client that mounts one). */
  recheckMs?: number;
}

/** Whether the node's answer makes the identity sponsored, under the client's rule. */
export function isSponsoredResult(info: SponsorshipInfo, options: Readonly<SponsorshipOptions>): boolean {
  if (options.genesisCountsAsSponsored) return info.is_sponsored === true || info.is_genesis === true;
  return info.is_sponsored === true;
}

/** Said at the end of a refusal: an unsponsored action spends nothing. */
export const NO_POW_UNTIL_SPONSORED = 'no proof-of-work is spent until then.';
/** The refusals of a post and a reaction that most clients share. */
export const SPONSOR_POST_REFUSAL = `You need a sponsor before you can post. Open "Get Sponsored" to redeem an invite or request sponsorship — ${NO_POW_UNTIL_SPONSORED}`;
export const SPONSOR_REACT_REFUSAL = `You need a sponsor before you can react. Redeem an invite or request sponsorship first — ${NO_POW_UNTIL_SPONSORED}`;

/** The actions a client may refuse to an unsponsored identity. */
export type GatedAction =
  | 'post'
  | 'reply'
  | 'react'
  | 'dm'
  | 'createSpace'
  | 'createPrivateSpace'
  | 'saveProfile'
  | 'createChannel'
  | 'editPage'
  | 'engage';

/** A client's refusal texts, one for each action it gates. */
export type SponsorGateTexts = Readonly<Partial<Record<GatedAction, string>>>;

/** The refusal text when the action must not run, else null. */
export function sponsorshipRefusal(texts: SponsorGateTexts, action: GatedAction, state: SponsorshipState): string | null {
  if (state !== false) return null;
  return texts[action] ?? null;
}

export type GatedOutcome<T> = { refused: string } | { refused: null; value: T };

/**
 * Runs a gated action unless the state refuses it; a refused action never
 * starts, so it mines nothing and sends nothing.
 */
export async function runGated<T>(
  texts: SponsorGateTexts,
  action: GatedAction,
  state: SponsorshipState,
  run: () => Promise<T>,
): Promise<GatedOutcome<T>> {
  const refused = sponsorshipRefusal(texts, action, state);
  if (refused) return { refused };
  return { refused: null, value: await run() };
}

// A claim approved at once (the chat's find-a-sponsor dialog) changes the
// answer every flag in the page would get: they ask again.
const changeListeners = new Set<() => void>();
export function notifySponsorshipChanged(): void {
  for (const l of [...changeListeners]) l();
}
export function onSponsorshipChanged(listener: () => void): () => void {
  changeListeners.add(listener);
  return () => changeListeners.delete(listener);
}
