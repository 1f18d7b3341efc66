// Redeeming a sponsorship invite through the user's own node: claim the
// offer with the claim puzzle and a node-signed claim record, then, when the
// claim is approved at once, send the sponsor a DM request. The page holds no
// private key; the node signs everything.
import { buildClaimRecord, bytesToHex, ed25519PublicToX25519, mineClaimPow, utf8Bytes } from 'korvalent-frontend/formats';

import type { InvitePayload } from './invite';
import type { NodeCall } from './nodeRpc';

export interface RedemptionOutcome {
  /** "already": the identity was sponsored before; nothing was claimed. */
  status: 'approved' | 'pending' | 'already';
  dmSent: boolean;
  sponsor: string;
}

/**
 * The offer belongs to someone other than the invite says. Redeeming it
 * would send the introduction and the user's key share to a stranger.
 */
export class SponsorMismatchError extends Error {
  constructor() {
    super('the invite names a different sponsor than its offer');
    this.name = 'SponsorMismatchError';
  }
}

export const SPONSOR_MISMATCH_TEXT =
  "This invite link doesn't match its offer, so it may have been tampered with. Ask your friend to send you a new one.";

type Progress = (text: string) => void;

const nowSeconds = () => Math.floor(Date.now() / 1000);

function record(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
}

/** Bytes of a hex text, surrounding white space ignored, two digits a byte. */
function hexBytes(hex: string): Uint8Array {
  const text = hex.trim();
  const out = new Uint8Array(Math.floor(text.length / 2));
  for (let i = 0; i < out.length; i++) out[i] = Number.parseInt(text.slice(i * 2, i * 2 + 2), 16);
  return out;
}

async function nodeSign(call: NodeCall, bytes: Uint8Array): Promise<unknown> {
  return record(await call('sign_message', { message: bytesToHex(bytes) })).signature;
}

async function solve(difficulty: number) {
  const { nonce, nonceSpace, output } = await mineClaimPow(difficulty);
  return { nonce, nonceSpace: bytesToHex(nonceSpace), powHash: bytesToHex(output) };
}

/** Whether the DM request to the sponsor went through; it never throws. */
export async function sendDmRequest(call: NodeCall, ownKey: string, sponsor: string): Promise<boolean> {
  try {
    const timestamp = nowSeconds();
    const signature = await nodeSign(call, utf8Bytes(`dm_request:${ownKey}:${sponsor}:${timestamp}`));
    const keyShare = bytesToHex(ed25519PublicToX25519(hexBytes(ownKey)));
    const pow = await solve(1);
    await call('request_dm', {
      requester: ownKey,
      recipient: sponsor,
      key_share: keyShare,
      pow_nonce: pow.nonce,
      pow_difficulty: 1,
      pow_nonce_space: pow.nonceSpace,
      pow_hash: pow.powHash,
      signature,
      timestamp,
    });
    return true;
  } catch {
    return false;
  }
}

function sameKey(a: unknown, b: string): boolean {
  return typeof a === 'string' && a.trim().toLowerCase() === b.trim().toLowerCase();
}

export async function redeemInvite(invite: InvitePayload, call: NodeCall, progress: Progress): Promise<RedemptionOutcome> {
  const { offer_id: offerId, sponsor } = invite;
  progress('Checking your invite...');
  const identity = record(await call('get_identity_info', {}));
  if (identity.has_identity === false || typeof identity.public_key !== 'string') {
    throw new Error('node not connected');
  }
  const ownKey = identity.public_key;

  const offer = record(await call('get_sponsorship_offer', { offer_id: offerId }));
  const now = nowSeconds();
  if (typeof offer.expires_at === 'number' && offer.expires_at <= now) throw new Error('offer expired');
  if (typeof offer.slots_remaining === 'number' && offer.slots_remaining <= 0) {
    throw new Error('no slots remaining');
  }
  // The DM request goes to the invite's sponsor, so it must be the offer's.
  if (!sameKey(offer.sponsor_pubkey, sponsor)) throw new SponsorMismatchError();
  // A sponsored identity needs no invite: the node would refuse the claim,
  // and trying again could never help.
  const sponsorship = record(await call('get_sponsorship_info', { identity_pubkey: ownKey }));
  if (sponsorship.is_sponsored === true) return { status: 'already', dmSent: false, sponsor };

  progress('Doing a little math to prove you are human...');
  const minimum = record(offer.requirements).min_pow_difficulty;
  const difficulty = Math.max(typeof minimum === 'number' ? minimum : 0, 1);
  const pow = await mineClaimPow(difficulty);

  const timestamp = nowSeconds();
  const claim = buildClaimRecord(offerId.trim(), ownKey.trim(), timestamp, pow.output);
  const signature = await nodeSign(call, claim);

  progress('Redeeming your invite...');
  const result = record(
    await call('claim_sponsorship_offer', {
      offer_id: offerId,
      claimant_pubkey: ownKey,
      pow_nonce: pow.nonce,
      pow_difficulty: difficulty,
      pow_nonce_space: bytesToHex(pow.nonceSpace),
      pow_hash: bytesToHex(pow.output),
      signature,
      timestamp,
    }),
  );
  if (result.status !== 'approved') return { status: 'pending', dmSent: false, sponsor };

  progress('Setting up a chat with your friend...');
  const dmSent = await sendDmRequest(call, ownKey, sponsor);
  return { status: 'approved', dmSent, sponsor };
}

const WORDING: Array<[string[], string]> = [
  [['already sponsored'], "You're already part of Korvalent on this network — no invite needed."],
  [['expired'], 'This invite has expired. Ask your friend to send you a new one.'],
  [
    ['no slots', 'slots remaining', 'already claimed', 'already used', 'full'],
    'This invite has already been used. Ask your friend to send you a new one.',
  ],
  [['not found', 'unknown offer'], "This invite doesn't seem to exist anymore. Ask your friend to send you a new one."],
  [
    // WebKit words an unreachable server "Load failed", Chromium "Failed to fetch".
    ['failed to fetch', 'load failed', 'http ', 'network', 'not connected', 'econnrefused', 'timeout'],
    "Can't reach your Korvalent node right now. Make sure it's running, then try again.",
  ],
];

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

/** What the user reads for a failed redemption. */
export function redemptionErrorText(error: unknown): string {
  if (error instanceof SponsorMismatchError) return SPONSOR_MISMATCH_TEXT;
  const message = errorMessage(error);
  const lower = message.toLowerCase();
  for (const [needles, text] of WORDING) {
    if (needles.some((n) => lower.includes(n))) return text;
  }
  return `Something went wrong redeeming your invite: ${message}`;
}

/** The sponsor as the done screen shows it: at most 14 characters whole. */
export function shortSponsor(sponsor: string): string {
  const s = sponsor.trim();
  return s.length <= 14 ? s : `${s.slice(0, 8)}…${s.slice(-6)}`;
}
