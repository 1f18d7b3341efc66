// Sponsorship invite links from a browser identity: the offer a member
// creates for a link (approved without review), and the newcomer's side that
// claims it with the key pair just created and sends the sponsor a
// direct-message request so that a conversation is waiting.
import { bytesToHex, readHexBytes } from '../shared/encoding';
import { buildOfferRecord, claimTarget, mineClaimPow, buildClaimRecord } from '../ids/identifiers';
import { encodeInviteToken, buildInviteUrl, INVITE_BASE_URL, type InviteTokenPayload } from './invite';
import { prepareDmRequest, type DmIdentity, type DmRequestParams, type DmSpaceKeyRecord } from '../dm/dm';
import type { ActionRpc, ActionSigner } from '../signing/signedActions';
import { userIdKey } from '../profile/userIds';
import { getWasm } from '../wasm/instance';
import { errorMessage, rpcFailure } from '../rpc/rpcErrors';

export const INVITE_EXPIRES_DAYS = 7;
export const INVITE_MIN_POW_DIFFICULTY = 8;
export const INVITE_USES = { min: 1, max: 10 } as const;

export const INVITE_TEXTS = {
  usesRange: 'Uses must be between 1 and 10.',
  signFailed: 'Failed to sign the invite. Check your identity.',
  createFailed: 'Failed to create invite link',
} as const;

/** The number field's value: unparsable input gives 1, the rest is held to 1..10. */
export function clampInviteUses(input: string): number {
  const n = Number.parseInt(input, 10);
  if (!Number.isFinite(n)) return INVITE_USES.min;
  return Math.min(INVITE_USES.max, Math.max(INVITE_USES.min, n));
}

/** "One use" or "Up to n uses", then the expiry. */
export function inviteUsesText(uses: number): string {
  return `${uses === 1 ? 'One use' : `Up to ${uses} uses`}, expires in ${INVITE_EXPIRES_DAYS} days.`;
}

export interface CreatedInvite {
  offerId: string;
  token: string;
  url: string;
}

/**
 * Creates the probationary offer behind an invite link and builds its
 * token and link. Throws with the texts above; the node's refusals pass
 * through as they are.
 */
export async function createInviteLink(
  rpc: ActionRpc,
  sponsor: { publicKey: string; signer: ActionSigner },
  uses: number,
  baseUrl: string = INVITE_BASE_URL,
): Promise<CreatedInvite> {
  if (!Number.isInteger(uses) || uses < INVITE_USES.min || uses > INVITE_USES.max) throw new Error(INVITE_TEXTS.usesRange);
  const publicKey = sponsor.publicKey.toLowerCase();
  // The link names the network the offer is made on, asked before the offer
  // exists so that a node that cannot answer leaves none behind.
  const info = await rpc.call('get_info');
  const net = typeof info?.network === 'string' && info.network !== '' ? info.network : 'testnet';
  const timestamp = Math.floor(Date.now() / 1000);
  const record = buildOfferRecord(publicKey, uses, 'probationary', INVITE_EXPIRES_DAYS, INVITE_MIN_POW_DIFFICULTY, false, timestamp);
  const signature = await sponsor.signer.sign(record);
  if (!signature || signature.length !== 64) throw new Error(INVITE_TEXTS.signFailed);
  const result = await rpc.call('create_sponsorship_offer', {
    sponsor_pubkey: publicKey,
    slots: uses,
    offer_type: 'probationary',
    expires_days: INVITE_EXPIRES_DAYS,
    min_pow_difficulty: INVITE_MIN_POW_DIFFICULTY,
    application_required: false,
    auto_approve: true,
    signature: bytesToHex(signature),
    timestamp,
  });
  const offerId = typeof result?.offer_id === 'string' ? result.offer_id : '';
  if (!offerId) throw new Error(INVITE_TEXTS.createFailed);
  const token = encodeInviteToken({ v: 1, offer_id: offerId, sponsor: publicKey, net });
  return { offerId, token, url: buildInviteUrl(token, baseUrl) };
}

// --- Redemption ---------------------------------------------------------------

/**
 * The offer belongs to someone other than the invite names. Going on would
 * send the introduction, and the key share in it, to a stranger.
 */
export class InviteSponsorMismatchError extends Error {
  constructor() {
    super('the invite names a different sponsor than its offer');
    this.name = 'InviteSponsorMismatchError';
  }
}

export const INVITE_SPONSOR_MISMATCH_TEXT =
  "This invite link doesn't match its offer, so it may have been tampered with. Ask your friend to send you a new one.";

const REDEMPTION_WORDING: ReadonlyArray<readonly [readonly string[], string]> = [
  [['expired'], 'This invite has expired. Ask your friend to send you a new one.'],
  [
    ['no slots', 'slots remaining', 'already claimed', 'already used', 'full'],
    'This invite has already been used. Ask your friend to send you a new one.',
  ],
  [['not found', 'unknown offer'], "This invite doesn't seem to exist anymore. Ask your friend to send you a new one."],
];

export const INVITE_NODE_UNREACHABLE_TEXT = "Can't reach your Korvalent node right now. Make sure it's running, then try again.";

/**
 * What the newcomer reads for a failed redemption: a node that did not
 * answer (or not in time) by the failure's kind, since the transport's words
 * for it are its own; else the first matching row, else the raw message.
 */
export function inviteRedemptionErrorText(error: unknown): string {
  if (error instanceof InviteSponsorMismatchError) return INVITE_SPONSOR_MISMATCH_TEXT;
  const { kind } = rpcFailure(error);
  if (kind === 'unreachable' || kind === 'timeout') return INVITE_NODE_UNREACHABLE_TEXT;
  const message = errorMessage(error, String(error));
  const lower = message.toLowerCase();
  for (const [needles, text] of REDEMPTION_WORDING) {
    if (needles.some((n) => lower.includes(n))) return text;
  }
  return `Something went wrong redeeming your invite: ${message}`;
}

/** The sponsor as the done screen names them: the shortened address, else the shortened key. */
export function inviteSponsorLabel(sponsorHex: string): string {
  const short = (s: string) => (s.length <= 12 ? s : `${s.slice(0, 6)}...${s.slice(-4)}`);
  try {
    const key = readHexBytes(sponsorHex.trim(), 32);
    if (!key) throw new Error('not a key');
    return short(getWasm().encode_address(key));
  } catch {
    return short(sponsorHex);
  }
}

export const REDEMPTION_STATUS = {
  connecting: 'Connecting to your node...',
  checking: 'Checking your invite...',
  mining: 'Doing a little math to prove you are human...',
  redeeming: 'Redeeming your invite...',
  introducing: 'Setting up a chat with your friend...',
} as const;

export interface RedemptionSteps {
  rpc: ActionRpc;
  /** The identity just created, as hex. */
  seed: string;
  publicKey: string;
  onStatus(text: string): void;
  /** Once the claim is approved: re-read the sponsorship state. */
  recheckSponsorship?: () => void;
  /** Sends the introduction; the request hash, or null when it did not go through. */
  sendIntroduction(params: DmRequestParams): Promise<string | null>;
  /** Keeps the conversation's key, whether or not the request went through. */
  storeSpaceKey(record: DmSpaceKeyRecord): Promise<void>;
}

export interface RedemptionOutcome {
  status: 'approved' | 'pending';
  dmSent: boolean;
}

function field(record: unknown, name: string): unknown {
  return record !== null && typeof record === 'object' ? (record as Record<string, unknown>)[name] : undefined;
}

/**
 * Claims the invite's offer with the local key pair and, once approved,
 * introduces the newcomer to the sponsor. The offer is checked before any
 * work: expired, used up, or owned by someone other than the token says.
 */
export async function redeemInviteWithKey(invite: InviteTokenPayload, steps: RedemptionSteps): Promise<RedemptionOutcome> {
  const seed = readHexBytes(steps.seed, 32);
  if (!seed) throw new Error('The new identity has no usable key');
  const keypair = getWasm().WasmKeypair.fromSeed(seed);
  try {
    const publicKey = steps.publicKey.toLowerCase();
    const signer: ActionSigner = { sign: async (bytes) => keypair.sign(bytes) };
    steps.onStatus(REDEMPTION_STATUS.checking);
    const offer: unknown = await steps.rpc.call('get_sponsorship_offer', { offer_id: invite.offer_id, caller_pubkey: null });
    const now = Math.floor(Date.now() / 1000);
    const expiresAt = field(offer, 'expires_at');
    if (typeof expiresAt === 'number' && expiresAt <= now) throw new Error('offer expired');
    const slots = field(offer, 'slots_remaining');
    if (typeof slots === 'number' && slots <= 0) throw new Error('no slots remaining');
    const owner = field(offer, 'sponsor_pubkey');
    if (typeof owner !== 'string' || userIdKey(owner) !== userIdKey(invite.sponsor)) throw new InviteSponsorMismatchError();
    const sponsor = userIdKey(owner);

    steps.onStatus(REDEMPTION_STATUS.mining);
    const difficulty = claimTarget(field(field(offer, 'requirements'), 'min_pow_difficulty') as number | undefined);
    const pow = await mineClaimPow(difficulty);
    const timestamp = Math.floor(Date.now() / 1000);
    const claimRecord = buildClaimRecord(invite.offer_id, publicKey, timestamp, pow.output);
    const signature = await signer.sign(claimRecord);
    if (!signature) throw new Error('Failed to sign the claim');
    steps.onStatus(REDEMPTION_STATUS.redeeming);
    const claim: unknown = await steps.rpc.call('claim_sponsorship_offer', {
      offer_id: invite.offer_id,
      claimant_pubkey: publicKey,
      application_text: null,
      pow_nonce: pow.nonce,
      pow_difficulty: difficulty,
      pow_nonce_space: bytesToHex(pow.nonceSpace),
      pow_hash: bytesToHex(pow.output),
      signature: bytesToHex(signature),
      timestamp,
    });
    steps.recheckSponsorship?.();
    if (field(claim, 'status') !== 'approved') return { status: 'pending', dmSent: false };

    steps.onStatus(REDEMPTION_STATUS.introducing);
    const dmSent = await introduce({ publicKey, seed, sign: signer.sign }, sponsor, steps);
    return { status: 'approved', dmSent };
  } finally {
    keypair.free();
    seed.fill(0);
  }
}

/** Whether the introduction went through; a failed one never fails the redemption. */
async function introduce(identity: DmIdentity, sponsor: string, steps: RedemptionSteps): Promise<boolean> {
  let prepared;
  try {
    prepared = await prepareDmRequest(identity, sponsor);
  } catch {
    return false;
  }
  let hash: string | null;
  try {
    hash = await steps.sendIntroduction(prepared.params);
  } catch {
    hash = null;
  }
  try {
    await steps.storeSpaceKey(prepared.record);
  } catch {
    // The key store reports its own failures; the conversation can still be opened by the sponsor.
  }
  return Boolean(hash);
}
