// The sponsorship market: the node's offer and claim records, the typed
// calls with their signed records, the texts of the views and the claim's
// stage machine. The byte layouts are in identifiers.
import { bytesToHex } from '../shared/encoding';
import {
  CLAIM_POW_MAX_ATTEMPTS,
  buildCancelRecord,
  buildClaimRecord,
  buildDecisionRecord,
  buildListRecord,
  buildOfferRecord,
  claimTarget,
  mineClaimPow,
  type OfferType,
} from '../ids/identifiers';
import type { ActionRpc, ActionSigner } from '../signing/signedActions';
import type { SponsorshipMarketOptions } from './marketOptions';
import type { ApproveSponsorshipClaimResult, CancelSponsorshipOfferResult, ClaimSponsorshipOfferResult, CreateSponsorshipOfferResult, ListMySponsorshipOffersResult, ListSponsorshipOffersResult, RejectSponsorshipClaimResult, SponsorshipOfferDetail, SponsorshipOfferSummary } from '../types/node';

/** The transport as the market calls use it (a `KorvalentRpc`). */
export type MarketRpc = ActionRpc;

// --- Hidden onboarding sponsors ---------------------------------------------

/** Sponsors whose offers serve onboarding inside other apps; empty unless configured. */
export const HIDDEN_ONBOARDING_SPONSORS = new Set<string>();

export function isHiddenSponsor(sponsorPubkey: string, hidden: ReadonlySet<string> = HIDDEN_ONBOARDING_SPONSORS): boolean {
  return hidden.has(sponsorPubkey.toLowerCase());
}

// --- Texts ------------------------------------------------------------------

export function offerTypeLabel(type: string, where: 'card' | 'claim' | 'list'): string {
  if (type === 'probationary') {
    return where === 'card' ? 'Probationary (180-day trial)' : where === 'claim' ? 'Probationary (180-day trial period)' : 'Probationary';
  }
  if (type === 'open' || where !== 'card') return where === 'list' ? 'Open' : 'Open (full sponsorship)';
  return 'Conditional';
}

const nowSeconds = () => Math.floor(Date.now() / 1000);

/** The offer card's "in 2d 3h" / "in 5h" / "in 12m" / "expired". */
export function formatTimeRemaining(expiresAt: number, now: number = nowSeconds()): string {
  const d = expiresAt - now;
  if (d <= 0) return 'expired';
  const days = Math.floor(d / 86_400);
  const hours = Math.floor((d % 86_400) / 3_600);
  if (days > 0) return `in ${days}d ${hours}h`;
  if (hours > 0) return `in ${hours}h`;
  return `in ${Math.floor(d / 60)}m`;
}

const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? '' : 's'}`;

/** The claim dialog's "in 3 days" / "in 1 day" / "in 5 hours" / "expired". */
export function claimExpiresText(expiresAt: number, now: number = nowSeconds()): string {
  const d = expiresAt - now;
  if (d <= 0) return 'expired';
  const days = Math.floor(d / 86_400);
  return days > 0 ? `in ${plural(days, 'day')}` : `in ${plural(Math.floor(d / 3_600), 'hour')}`;
}

/** "abcdef01...7890": the first 8, "...", the last 4. */
export function shortSponsor(key: string, ellipsis = '...'): string {
  return key.length <= 12 ? key : `${key.slice(0, 8)}${ellipsis}${key.slice(-4)}`;
}

export const MARKET_TEXTS = {
  applicationRequired: 'Application text is required for this offer.',
  claimSignFailed: 'Failed to sign claim. Check your identity.',
  claimFailed: 'Failed to submit claim',
  createFailed: 'Failed to create offer',
  fetchOffersFailed: 'Failed to fetch offers',
  detailFailed: 'Failed to load offer details. The node may be unreachable.',
  listSignFailed: 'Failed to sign request',
  slotsRange: 'Slots must be between 1 and 10.',
  daysRange: 'Expiration must be between 1 and 365 days.',
  cancelConfirm: 'Cancel this sponsorship offer? All pending claims will be removed.',
  rejectConfirm: 'Reject this claim? The claimant will need to apply again.',
  approveFailed: 'Failed to approve the claim',
  rejectFailed: 'Failed to reject the claim',
  cancelFailed: 'Failed to cancel the offer',
  decisionSignFailed: 'Failed to sign the decision. Check your identity.',
} as const;

// --- The create form --------------------------------------------------------

export const OFFER_SLOTS = { min: 1, max: 10, fallback: 1 } as const;
export const OFFER_DAYS = { min: 1, max: 365, fallback: 7 } as const;
/**
 * A claimer's miner gives up after CLAIM_POW_MAX_ATTEMPTS; a minimum above
 * what that budget reaches on average (2^d attempts) would be an offer no
 * one can claim, so the form stops there.
 */
export const MAX_REACHABLE_CLAIM_DIFFICULTY = Math.floor(Math.log2(CLAIM_POW_MAX_ATTEMPTS));
export const OFFER_DIFFICULTY = { min: 8, max: MAX_REACHABLE_CLAIM_DIFFICULTY, fallback: 8 } as const;

export function difficultyHint(options: Pick<SponsorshipMarketOptions, 'texts'>): string {
  const range = `(${OFFER_DIFFICULTY.min}-${OFFER_DIFFICULTY.max})`;
  const cap = `Claimers stop after ${CLAIM_POW_MAX_ATTEMPTS.toLocaleString('en-US')} attempts, which reach about ${OFFER_DIFFICULTY.max} bits.`;
  return `${options.texts.difficultyIntro} ${range}. ${cap}`;
}

/** A number field's value: parsed, clamped, the fallback when it does not parse. */
export function clampField(input: string, range: { min: number; max: number; fallback: number }): number {
  const n = Number.parseInt(input, 10);
  if (!Number.isFinite(n)) return range.fallback;
  return Math.min(range.max, Math.max(range.min, n));
}

export interface OfferForm {
  offerType: OfferType;
  slots: number;
  expiresDays: number;
  applicationRequired: boolean;
  minPowDifficulty: number;
}

export const DEFAULT_OFFER_FORM: Readonly<OfferForm> = {
  offerType: 'probationary',
  slots: 1,
  expiresDays: 7,
  applicationRequired: false,
  minPowDifficulty: 8,
};

/** The form's own range errors, before anything is signed. */
export function offerFormError(form: OfferForm): string | null {
  if (!Number.isInteger(form.slots) || form.slots < 1 || form.slots > 10) return MARKET_TEXTS.slotsRange;
  if (!Number.isInteger(form.expiresDays) || form.expiresDays < 1 || form.expiresDays > 365) return MARKET_TEXTS.daysRange;
  return null;
}

// --- Calls ------------------------------------------------------------------

async function signHex(signer: ActionSigner, record: Uint8Array, failure: string): Promise<string> {
  const signature = await signer.sign(record);
  if (!signature || signature.length !== 64) throw new Error(failure);
  return bytesToHex(signature);
}

export function listSponsorshipOffers(
  rpc: MarketRpc,
  offset = 0,
  limit = 20,
  offerType: OfferType | null = null,
): Promise<ListSponsorshipOffersResult> {
  return rpc.call('list_sponsorship_offers', { offset, limit, offer_type: offerType });
}

export function getSponsorshipOffer(rpc: MarketRpc, offerId: string, callerPubkey: string | null): Promise<SponsorshipOfferDetail> {
  return rpc.call('get_sponsorship_offer', { offer_id: offerId, caller_pubkey: callerPubkey });
}

export interface Signed {
  publicKey: string;
  signer: ActionSigner;
}

export async function createSponsorshipOffer(
  rpc: MarketRpc,
  sponsor: Signed,
  form: OfferForm,
  options: Pick<SponsorshipMarketOptions, 'sendsAutoApprove' | 'texts'>,
  now: number = nowSeconds(),
): Promise<CreateSponsorshipOfferResult> {
  const record = buildOfferRecord(
    sponsor.publicKey,
    form.slots,
    form.offerType,
    form.expiresDays,
    form.minPowDifficulty,
    form.applicationRequired,
    now,
  );
  const signature = await signHex(sponsor.signer, record, options.texts.signOfferFailed);
  const params: Record<string, unknown> = {
    sponsor_pubkey: sponsor.publicKey,
    slots: form.slots,
    offer_type: form.offerType,
    expires_days: form.expiresDays,
    min_pow_difficulty: form.minPowDifficulty,
    application_required: form.applicationRequired,
    signature,
    timestamp: now,
  };
  if (options.sendsAutoApprove) params.auto_approve = false;
  return rpc.call('create_sponsorship_offer', params);
}

export interface ClaimProgress {
  onMining?: (attempts: number) => void;
  onSubmitting?: () => void;
  signFailure?: string;
}

/** Mines the claim puzzle at the offer's minimum (at least 1), signs the claim record and sends it. */
export async function claimSponsorshipOffer(
  rpc: MarketRpc,
  claimant: Signed,
  offer: Pick<SponsorshipOfferSummary, 'offer_id' | 'requirements'>,
  applicationText: string,
  progress: ClaimProgress = {},
): Promise<ClaimSponsorshipOfferResult> {
  const difficulty = claimTarget(offer.requirements?.min_pow_difficulty);
  const pow = await mineClaimPow(difficulty, { onProgress: progress.onMining });
  const timestamp = nowSeconds();
  const record = buildClaimRecord(offer.offer_id, claimant.publicKey, timestamp, pow.output);
  const signature = await signHex(claimant.signer, record, progress.signFailure ?? MARKET_TEXTS.claimSignFailed);
  progress.onSubmitting?.();
  const text = applicationText.trim();
  return rpc.call('claim_sponsorship_offer', {
    offer_id: offer.offer_id,
    claimant_pubkey: claimant.publicKey,
    application_text: text === '' ? null : text,
    pow_nonce: pow.nonce,
    pow_difficulty: difficulty,
    pow_nonce_space: bytesToHex(pow.nonceSpace),
    pow_hash: bytesToHex(pow.output),
    signature,
    timestamp,
  });
}

async function decide(
  rpc: MarketRpc,
  method: 'approve_sponsorship_claim' | 'reject_sponsorship_claim',
  sponsor: Signed,
  offerId: string,
  claimantPubkey: string,
): Promise<ApproveSponsorshipClaimResult> {
  const timestamp = nowSeconds();
  const signature = await signHex(sponsor.signer, buildDecisionRecord(claimantPubkey, timestamp), MARKET_TEXTS.decisionSignFailed);
  return rpc.call(method, {
    offer_id: offerId,
    claimant_pubkey: claimantPubkey,
    sponsor_pubkey: sponsor.publicKey,
    signature,
    timestamp,
  });
}

export const approveSponsorshipClaim = (rpc: MarketRpc, sponsor: Signed, offerId: string, claimant: string) =>
  decide(rpc, 'approve_sponsorship_claim', sponsor, offerId, claimant);

export const rejectSponsorshipClaim = (rpc: MarketRpc, sponsor: Signed, offerId: string, claimant: string): Promise<RejectSponsorshipClaimResult> =>
  decide(rpc, 'reject_sponsorship_claim', sponsor, offerId, claimant);

export async function cancelSponsorshipOffer(rpc: MarketRpc, sponsor: Signed, offerId: string): Promise<CancelSponsorshipOfferResult> {
  const timestamp = nowSeconds();
  const signature = await signHex(sponsor.signer, buildCancelRecord(offerId, timestamp), MARKET_TEXTS.decisionSignFailed);
  return rpc.call('cancel_sponsorship_offer', {
    offer_id: offerId,
    sponsor_pubkey: sponsor.publicKey,
    signature,
    timestamp,
  });
}

export async function listMySponsorshipOffers(rpc: MarketRpc, sponsor: Signed): Promise<ListMySponsorshipOffersResult> {
  const timestamp = nowSeconds();
  const signature = await signHex(sponsor.signer, buildListRecord(sponsor.publicKey, timestamp), MARKET_TEXTS.listSignFailed);
  return rpc.call('list_my_sponsorship_offers', {
    sponsor_pubkey: sponsor.publicKey,
    signature,
    timestamp,
  });
}

// --- The claim dialog's stages ----------------------------------------------

export type ClaimStage = 'idle' | 'mining' | 'submitting' | 'confirmed' | 'closed';

export interface ClaimState {
  stage: ClaimStage;
  attempts: number;
  error: string | null;
}

export type ClaimEvent =
  | { type: 'open' }
  | { type: 'start' }
  | { type: 'progress'; attempts: number }
  | { type: 'submitting' }
  /** `confirms`: the dialog switches to a confirmation (else it closes). */
  | { type: 'success'; confirms: boolean }
  | { type: 'failure'; message: string }
  | { type: 'close' };

export const INITIAL_CLAIM_STATE: ClaimState = { stage: 'idle', attempts: 0, error: null };

/** A failure returns to idle with its text; one that only says it was cancelled shows nothing. */
export function claimReducer(state: ClaimState, event: ClaimEvent): ClaimState {
  switch (event.type) {
    case 'open':
      return INITIAL_CLAIM_STATE;
    case 'start':
      return state.stage === 'idle' ? { stage: 'mining', attempts: 0, error: null } : state;
    case 'progress':
      return state.stage === 'mining' ? { ...state, attempts: event.attempts } : state;
    case 'submitting':
      return state.stage === 'mining' ? { ...state, stage: 'submitting' } : state;
    case 'success':
      return { ...state, stage: event.confirms ? 'confirmed' : 'closed', error: null };
    case 'failure':
      return { stage: 'idle', attempts: 0, error: /cancelled/i.test(event.message) ? null : event.message || MARKET_TEXTS.claimFailed };
    case 'close':
      return state.stage === 'mining' || state.stage === 'submitting' ? state : { ...state, stage: 'closed' };
  }
}

/** The mining bar: attempts over 5,000, at most 95 per cent. */
export function claimBarPercent(attempts: number): number {
  return Math.min((attempts / 5_000) * 100, 95);
}

/** Whether a card offers its claim button. */
export function canClaim(offer: SponsorshipOfferSummary, isOwner: boolean, hasHandler: boolean, now: number = nowSeconds()): boolean {
  return !isOwner && hasHandler && offer.expires_at > now && offer.slots_remaining > 0;
}
