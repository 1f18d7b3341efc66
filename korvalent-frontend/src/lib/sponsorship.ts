// The node's sponsorship records, their calls, and the gate that refuses a
// gated action locally before any proof of work is mined or anything is
// sent. The node stays the authority: an undetermined state lets the action go.
import type { NodeCall } from './nodeMethods';
import type { ClientName } from '../client/profile';

/** get_sponsorship_info; times are Unix seconds, keys lowercase hex. */
export interface SponsorshipInfo {
  is_sponsored: boolean;
  is_genesis?: boolean;
  sponsor_pubkey?: string | null;
  depth?: number;
  probationary?: boolean;
  under_penalty?: boolean;
  created_at?: number | null;
}

/** get_my_claim_status */
export interface GetMyClaimStatusResult {
  has_pending_claim: boolean;
  offer_id?: string | null;
  claimed_at?: number | null;
  offer_expires_at?: number | null;
  sponsor_pubkey?: string | null;
}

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

export type SponsorshipClient = 'forum' | 'feed' | 'chat' | 'wiki';

export interface SponsorshipOptions {
  /** A genesis identity counts as sponsored (else is_sponsored alone decides). */
  genesisCountsAsSponsored: boolean;
  /** The state is asked for only once the remote signer is ready. */
  waitsForAuth: boolean;
  /** The fixed banner hides while the identity's first check runs. */
  bannerHidesDuringFirstCheck: boolean;
  /** The page offset the fixed banner sets: its measured height (kept on resize), or a fixed value. */
  bannerOffset: 'measured' | string;
}

const FORUM_SPONSORSHIP: Readonly<SponsorshipOptions> = {
  genesisCountsAsSponsored: false,
  waitsForAuth: true,
  bannerHidesDuringFirstCheck: true,
  bannerOffset: 'measured',
};
const CHAT_SPONSORSHIP: Readonly<SponsorshipOptions> = { ...FORUM_SPONSORSHIP, genesisCountsAsSponsored: true, waitsForAuth: false };

/** Each client's sponsorship state and banner; search shows only the result badge and takes the forum's. */
export const SPONSORSHIP_CLIENT_OPTIONS: Readonly<Record<ClientName, Readonly<SponsorshipOptions>>> = {
  forum: FORUM_SPONSORSHIP,
  // The banner wraps to two lines in a narrow window: a fixed 40 px would lay it over the header.
  feed: { genesisCountsAsSponsored: false, waitsForAuth: false, bannerHidesDuringFirstCheck: false, bannerOffset: 'measured' },
  chat: CHAT_SPONSORSHIP,
  wiki: CHAT_SPONSORSHIP,
  search: FORUM_SPONSORSHIP,
};

/** The chat and wiki count a genesis identity as sponsored; the forum and feed read is_sponsored alone. */
export function isSponsoredResult(info: SponsorshipInfo, client: SponsorshipClient): boolean {
  if (SPONSORSHIP_CLIENT_OPTIONS[client].genesisCountsAsSponsored) return info.is_sponsored === true || info.is_genesis === true;
  return info.is_sponsored === true;
}

const NO_POW = 'no proof-of-work is spent until then.';
const FORUM_POST = `You need a sponsor before you can post. Open "Get Sponsored" to redeem an invite or request sponsorship — ${NO_POW}`;
const FORUM_REACT = `You need a sponsor before you can react. Redeem an invite or request sponsorship first — ${NO_POW}`;

/** The refusal texts of each client's gated actions. */
export const SPONSOR_GATE_TEXTS = {
  forum: {
    post: FORUM_POST,
    reply: FORUM_POST,
    react: FORUM_REACT,
    dm: 'You need a sponsor before you can DM.',
  },
  feed: {
    post: FORUM_POST,
    reply: 'You need a sponsor before you can reply. Ask a member to sponsor you, or redeem an invite to get sponsored.',
    react: FORUM_REACT,
    createSpace: `You need a sponsor before you can create a space — ${NO_POW}`,
    createPrivateSpace: 'You need a sponsor before you can create a space. Redeem an invite or request sponsorship first.',
    saveProfile: `Your identity is not sponsored yet. Find a sponsor before updating your profile — ${NO_POW}`,
  },
  chat: {
    post: `You need a sponsor before you can post. Redeem an invite or request sponsorship — ${NO_POW}`,
    react: `You need a sponsor before you can react. Redeem an invite or request sponsorship — ${NO_POW}`,
    createChannel: `You need a sponsor before you can create a channel. Redeem an invite or request sponsorship first — ${NO_POW}`,
    dm: 'You need a sponsor before you can DM. Redeem an invite or request sponsorship first.',
  },
  wiki: {
    editPage: `You need a sponsor before you can create or edit pages. Redeem an invite or request sponsorship — ${NO_POW}`,
    engage: 'You need a sponsor before you can engage.',
  },
} as const;

export type GatedAction<C extends SponsorshipClient> = keyof (typeof SPONSOR_GATE_TEXTS)[C];

/** The refusal text when the action must not run, else null. */
export function sponsorshipRefusal<C extends SponsorshipClient>(
  client: C,
  action: GatedAction<C>,
  state: SponsorshipState,
): string | null {
  if (state !== false) return null;
  return (SPONSOR_GATE_TEXTS[client] as Record<PropertyKey, string>)[action as PropertyKey] ?? null;
}

export type GatedOutcome<T> = { refused: string } | { refused: null; value: T };

/**
 * Runs a gated action unless the state refuses it; a refused action never
 * starts, so it mines nothing and sends nothing.
 */
export async function runGated<C extends SponsorshipClient, T>(
  client: C,
  action: GatedAction<C>,
  state: SponsorshipState,
  run: () => Promise<T>,
): Promise<GatedOutcome<T>> {
  const refused = sponsorshipRefusal(client, action, state);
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
