// Direct-message spaces between two accounts: the space id both sides
// compute alike, its local display name, and the request, acceptance and
// decline by which a browser identity shares the space key with the other
// side (sealed for it with the key box of the two accounts' keys).
import type { NodeCall } from '../rpc/nodeMethods';
import { sha256 } from '@noble/hashes/sha2.js';

import {
  ActionType,
  TESTNET_CONFIG,
  createChallenge,
  getDifficulty,
  solutionToRpcParams,
  type MiningProgress,
} from '../pow/actionPow';
import { minePow } from '../pow/actionPowWorker';
import { bytesToHex, readHexBytes, utf8Bytes } from '../shared/encoding';
import { applyClass, SpaceClass } from '../ids/identifiers';
import {
  decryptSpaceKey,
  deriveX25519Keys,
  ed25519PublicToX25519,
  encryptSpaceKeyForRecipient,
  generateSpaceKey,
} from '../encryption/x25519';

/** The id of the direct-message space of two keys, whichever side asks and in whatever case. */
export function getDMSpaceId(publicKeyA: string, publicKeyB: string): string {
  const [low, high] = [publicKeyA.toLowerCase(), publicKeyB.toLowerCase()].sort();
  return applyClass(SpaceClass.Dm, sha256(utf8Bytes(`dm:v1:${low}:${high}`)));
}

/** At most 12 characters whole, else the first 6, "..." and the last 4. */
export function truncateKey(key: string): string {
  return key.length <= 12 ? key : `${key.slice(0, 6)}...${key.slice(-4)}`;
}

export function getDMSpaceName(ownKey: string, otherKey: string): string {
  return `${truncateKey(ownKey)} <> ${truncateKey(otherKey)}`;
}

export const dmRequestText = (requester: string, recipient: string, timestamp: number) =>
  `dm_request:${requester}:${recipient}:${timestamp}`;
export const dmAcceptText = (requester: string, acceptor: string, timestamp: number) =>
  `dm_accept:${requester}:${acceptor}:${timestamp}`;
export const dmDeclineText = (requester: string, decliner: string, timestamp: number) =>
  `dm_decline:${requester}:${decliner}:${timestamp}`;

export const DM_KEY_SHARE_UNREADABLE = 'Could not decrypt the key share in this request. It may be corrupted.';

/** The node transport as these operations use it. */
export interface DmRpc {
  call: NodeCall;
}

/** A browser identity: its seed (for the X25519 secret) and a signer over its key. */
export interface DmIdentity {
  /** 64 lower-case hex digits. */
  publicKey: string;
  seed: Uint8Array;
  sign(message: Uint8Array): Promise<Uint8Array | null>;
}

/** What the caller stores in its private-space key store. */
export interface DmSpaceKeyRecord {
  spaceId: string;
  spaceKey: Uint8Array;
  /** The requester. */
  inviter: string;
  keyVersion: 0;
  name: string;
}

export interface DmRequestResult extends DmSpaceKeyRecord {
  requestHash: string;
}

export interface DmRequestOptions {
  onProgress?: (progress: MiningProgress) => void;
  isCancelled?: () => boolean;
}

const nowSeconds = () => Math.floor(Date.now() / 1000);

function keyBytes(hex: string, what: string): Uint8Array {
  const bytes = readHexBytes(hex, 32);
  if (!bytes) throw new Error(`${what} must be 64 hex digits`);
  return bytes;
}

async function signText(identity: DmIdentity, text: string, failure: string): Promise<string> {
  const signature = await identity.sign(utf8Bytes(text));
  if (!signature) throw new Error(failure);
  return bytesToHex(signature);
}

/** The `request_dm` parameters, ready to send: signed and mined over one timestamp. */
export interface DmRequestParams {
  requester: string;
  recipient: string;
  key_share: string;
  pow_nonce: number;
  pow_difficulty: number;
  pow_nonce_space: string;
  pow_hash: string;
  signature: string;
  timestamp: number;
}

export interface PreparedDmRequest {
  params: DmRequestParams;
  /** What the requester keeps: the key is theirs from the request on. */
  record: DmSpaceKeyRecord;
}

export const DM_TO_SELF = 'You cannot send a direct message to yourself.';

/**
 * Builds a request to open a direct-message space with `recipient`: a
 * fresh space key sealed for it, the signed request text and a Post proof
 * of work over that text. Nothing is built when signing or mining fails.
 */
export async function prepareDmRequest(
  identity: DmIdentity,
  recipientKey: string,
  options: DmRequestOptions = {},
): Promise<PreparedDmRequest> {
  const requester = identity.publicKey.toLowerCase();
  const recipient = recipientKey.trim().toLowerCase();
  if (requester === recipient) throw new Error(DM_TO_SELF);
  const own = deriveX25519Keys(identity.seed);
  const spaceKey = generateSpaceKey();
  let keyShare: string;
  try {
    keyShare = bytesToHex(
      encryptSpaceKeyForRecipient(spaceKey, ed25519PublicToX25519(keyBytes(recipient, 'Recipient key')), own.secretKey),
    );
  } finally {
    own.secretKey.fill(0);
  }
  // One reading of the clock for the whole action: the node rebuilds the
  // challenge and the signed text from the one timestamp sent, and signing
  // may take long enough for a second clock reading to differ.
  const timestamp = nowSeconds();
  const text = dmRequestText(requester, recipient, timestamp);
  const signature = await signText(identity, text, 'Failed to sign DM request');
  const challenge = {
    ...(await createChallenge(
      ActionType.Post,
      utf8Bytes(text),
      keyBytes(requester, 'Requester key'),
      getDifficulty(ActionType.Post),
    )),
    timestamp,
  };
  const solution = await minePow(challenge, TESTNET_CONFIG, options.onProgress, options.isCancelled);
  return {
    params: {
      requester,
      recipient,
      key_share: keyShare,
      ...solutionToRpcParams(solution),
      signature,
    },
    record: {
      spaceId: getDMSpaceId(requester, recipient),
      spaceKey,
      inviter: requester,
      keyVersion: 0,
      name: getDMSpaceName(requester, recipient),
    },
  };
}

/** Prepares a request (see `prepareDmRequest`) and sends it. */
export async function requestDm(
  rpc: DmRpc,
  identity: DmIdentity,
  recipientKey: string,
  options: DmRequestOptions = {},
): Promise<DmRequestResult> {
  const { params, record } = await prepareDmRequest(identity, recipientKey, options);
  const result = await rpc.call('request_dm', { ...params });
  return { requestHash: typeof result?.request_hash === 'string' ? result.request_hash : '', ...record };
}

export interface DmAcceptParams {
  requester: string;
  acceptor: string;
  key_share: string;
  signature: string;
  timestamp: number;
}

/**
 * Opens a pending request's key share and seals the same key back for the
 * requester, with the signed acceptance text. A share that does not open
 * stops here, before anything reaches the node.
 */
export async function prepareDmAcceptance(
  identity: DmIdentity,
  request: { requester: string; keyShare: string },
): Promise<{ params: DmAcceptParams; spaceKey: Uint8Array; name: string }> {
  const requester = request.requester.toLowerCase();
  const acceptor = identity.publicKey.toLowerCase();
  const own = deriveX25519Keys(identity.seed);
  let spaceKey: Uint8Array | null;
  let keyShare: string;
  try {
    const requesterX = ed25519PublicToX25519(keyBytes(requester, 'Requester key'));
    const share = /^[0-9a-fA-F]*$/.test(request.keyShare) && request.keyShare.length % 2 === 0
      ? readHexBytes(request.keyShare, request.keyShare.length / 2)
      : null;
    spaceKey = share ? decryptSpaceKey(share, requesterX, own.secretKey) : null;
    if (!spaceKey) throw new Error(DM_KEY_SHARE_UNREADABLE);
    keyShare = bytesToHex(encryptSpaceKeyForRecipient(spaceKey, requesterX, own.secretKey));
  } finally {
    own.secretKey.fill(0);
  }
  const timestamp = nowSeconds();
  const signature = await signText(identity, dmAcceptText(requester, acceptor, timestamp), 'Failed to sign DM acceptance');
  return {
    params: { requester, acceptor, key_share: keyShare, signature, timestamp },
    spaceKey,
    name: getDMSpaceName(acceptor, requester),
  };
}

/** Accepts a pending request: opens its key share and seals the same key back for the requester. */
export async function acceptDm(
  rpc: DmRpc,
  identity: DmIdentity,
  request: { requester: string; keyShare: string },
): Promise<DmSpaceKeyRecord> {
  const { params, spaceKey, name } = await prepareDmAcceptance(identity, request);
  const result = await rpc.call('accept_dm', { ...params });
  return {
    spaceId: typeof result?.space_id === 'string' ? result.space_id : getDMSpaceId(params.requester, params.acceptor),
    spaceKey,
    inviter: params.requester,
    keyVersion: 0,
    name,
  };
}

/** The signed decline text's fields for `decline_dm`. */
export async function prepareDmDecline(
  identity: DmIdentity,
  requesterKey: string,
): Promise<{ requester: string; decliner: string; signature: string; timestamp: number }> {
  const requester = requesterKey.toLowerCase();
  const decliner = identity.publicKey.toLowerCase();
  const timestamp = nowSeconds();
  const signature = await signText(identity, dmDeclineText(requester, decliner, timestamp), 'Failed to sign DM decline');
  return { requester, decliner, signature, timestamp };
}

export async function declineDm(rpc: DmRpc, identity: DmIdentity, requesterKey: string): Promise<boolean> {
  const result = await rpc.call('decline_dm', { ...(await prepareDmDecline(identity, requesterKey)) });
  return result?.success === true;
}
