// The chat's own direct-message forms for a browser identity: a request
// that names the DM space and shares no key (a SpaceCreation proof over
// "dm:" + target + ":" + space), and the acceptance and decline that name
// the space ("dm_a:", "dm_d:", Engage proofs). Each takes the time once,
// when its challenge is built, and signs and sends that same timestamp.
import { sha256 } from '@noble/hashes/sha2.js';

import {
  ActionType,
  TESTNET_CONFIG,
  createChallengeWithRawHash,
  getDifficulty,
  solutionToRpcParams,
  type MiningProgress,
  type PowRpcParams,
} from '../pow/actionPow';
import { minePow } from '../pow/actionPowWorker';
import { getDMSpaceId } from './dm';
import { dmTargetKey } from './dmRegistry';
import { bytesToHex, readHexBytes, utf8Bytes } from '../shared/encoding';
import type { NodeCall } from '../rpc/nodeMethods';

export interface DmFormSigner {
  /** 64 hex digits. */
  publicKey: string;
  sign(message: Uint8Array): Promise<Uint8Array | null>;
}

export interface DmFormOptions {
  onProgress?: (progress: MiningProgress) => void;
  isCancelled?: () => boolean;
}

export const DM_ADDRESS_UNREADABLE = 'Not a public key or vx1 address';

async function proofOver(action: ActionType, untimed: string, author: string, options: DmFormOptions): Promise<PowRpcParams> {
  const authorBytes = readHexBytes(author, 32);
  if (!authorBytes) throw new Error('Own key must be 64 hex digits');
  const challenge = createChallengeWithRawHash(action, sha256(utf8Bytes(untimed)), authorBytes, getDifficulty(action));
  const solution = await minePow(challenge, TESTNET_CONFIG, options.onProgress, options.isCancelled);
  return solutionToRpcParams(solution);
}

async function signed(signer: DmFormSigner, text: string): Promise<string> {
  const signature = await signer.sign(utf8Bytes(text));
  if (!signature) throw new Error('Failed to sign');
  return bytesToHex(signature);
}

export interface ChatDmRequest {
  /** The other party's key, decoded from what was typed. */
  target: string;
  spaceId: string;
  params: Record<string, unknown>;
}

/**
 * Builds the request to `typed` (a key or a "vx1" address). The address is
 * decoded before the space id is derived, so that both sides derive the
 * same id from the same two keys.
 */
export async function buildChatDmRequest(signer: DmFormSigner, typed: string, options: DmFormOptions = {}): Promise<ChatDmRequest> {
  const target = dmTargetKey(typed);
  if (!target) throw new Error(DM_ADDRESS_UNREADABLE);
  const sender = signer.publicKey.toLowerCase();
  const spaceId = getDMSpaceId(sender, target);
  const untimed = `dm:${target}:${spaceId}`;
  const proof = await proofOver(ActionType.SpaceCreation, untimed, sender, options);
  const signature = await signed(signer, `${untimed}:${proof.timestamp}`);
  return {
    target,
    spaceId,
    params: { target_pk: target, sender_pk: sender, encrypted_space_key: spaceId, signature, ...proof },
  };
}

async function answer(signer: DmFormSigner, spaceId: string, label: 'dm_a' | 'dm_d', options: DmFormOptions): Promise<Record<string, unknown>> {
  const own = signer.publicKey.toLowerCase();
  const untimed = `${label}:${spaceId}`;
  const proof = await proofOver(ActionType.Engage, untimed, own, options);
  const signature = await signed(signer, `${untimed}:${proof.timestamp}`);
  return label === 'dm_a'
    ? { space_id: spaceId, accepter_pk: own, encrypted_space_key: spaceId, signature, ...proof }
    : { space_id: spaceId, decliner_pk: own, signature, ...proof };
}

export const buildChatDmAccept = (signer: DmFormSigner, spaceId: string, options: DmFormOptions = {}) => answer(signer, spaceId, 'dm_a', options);
export const buildChatDmDecline = (signer: DmFormSigner, spaceId: string, options: DmFormOptions = {}) => answer(signer, spaceId, 'dm_d', options);

/** Sends a built form; the node's refusal is thrown, as any call's. */
export async function sendChatDmForm(call: NodeCall, method: 'request_dm' | 'accept_dm' | 'decline_dm', params: Record<string, unknown>): Promise<unknown> {
  return call(method, params);
}
