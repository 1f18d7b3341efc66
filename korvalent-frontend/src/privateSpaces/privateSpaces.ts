// Private spaces in browser mode: the signed texts, the node's records read
// into the client's form, and the operations that generate, seal, sign,
// mine and send (creation, invitation, acceptance, decline, kick with key
// rotation, leave). The clients differ in texts and in what a proof of
// work covers: each client's profile (`privateSpaces`). Every action takes its time once,
// when its challenge is built, and signs and sends that same timestamp.
import type { NodeCall } from '../rpc/nodeMethods';
import {
  ActionType,
  TESTNET_CONFIG,
  createChallenge,
  getDifficulty,
  solutionToRpcParams,
  type MiningProgress,
  type PowRpcParams,
} from '../pow/actionPow';
import { minePow } from '../pow/actionPowWorker';
import { bytesToHex, readHexBytes, utf8Bytes } from '../shared/encoding';
import { getWasm, isWasmLoaded } from '../wasm/instance';
import { encryptSpaceName } from '../encryption/encryption';
import { errorMessage } from '../rpc/rpcErrors';
import { spaceIdKey, spaceIdToBech32, spaceIdToHex } from '../ids/spaceIds';
import {
  decryptSpaceKey,
  deriveX25519Keys,
  ed25519PublicToX25519,
  encryptSpaceKeyForRecipient,
  generateSpaceKey,
} from '../encryption/x25519';
import type { RawInvite, RawMember, RawPrivateSpace } from '../types/node';

// --- Signed texts ------------------------------------------------------------

export const createPrivateSpaceText = (creator: string, timestamp: number) => `create_private_space:${creator}:${timestamp}`;
export const inviteText = (spaceId: string, inviter: string, invitee: string, timestamp: number) =>
  `invite:${spaceId}:${inviter}:${invitee}:${timestamp}`;
/** The feed's invitation proof of work covers this, without the time. */
export const invitePowText = (spaceId: string, inviter: string, invitee: string) => `invite:${spaceId}:${inviter}:${invitee}`;
export const acceptInviteText = (inviteHash: string, acceptor: string | null, timestamp: number) =>
  acceptor === null ? `accept_invite:${inviteHash}:${timestamp}` : `accept_invite:${inviteHash}:${acceptor}:${timestamp}`;
export const declineInviteText = (inviteHash: string, timestamp: number) => `decline_invite:${inviteHash}:${timestamp}`;
export const kickText = (spaceId: string, admin: string, member: string, keyVersion: number, timestamp: number) =>
  `kick:${spaceId}:${admin}:${member}:${keyVersion}:${timestamp}`;
export const leaveSpaceText = (spaceId: string, member: string, timestamp: number) => `leave_space:${spaceId}:${member}:${timestamp}`;

export const INVITE_CODE_PREFIX = 'korvinv1:';

// --- The clients' differences ------------------------------------------------

/** How a client's private-space actions read and prove (its profile's `privateSpaces`). */
export interface PrivateSpaceClientOptions {
  /** Actions also wait for request authentication (not invite codes). */
  requireAuth: boolean;
  notConnected: string;
  inviteCodeNotConnected: string;
  createFailed: string;
  /** The invitation's proof: its action and what it covers. */
  invitePow: { action: ActionType; over: 'invitee-key' | 'invite-text' };
  /** The kick's proof action; it covers the member's 32 key bytes. */
  kickPow: ActionType;
  /** The acceptance text names the acceptor (forum) or not (chat). */
  acceptNamesAcceptor: boolean;
  /** The lists' refresh period while connected; null for on demand only. */
  refreshMs: number | null;
  /** Listed roles other than admin and moderator read as member (else they stand as the node sent them). */
  narrowsRoles: boolean;
}


/** The private spaces of a client that names only what differs: invitations proven over their text, lists read on demand. */
export const DEFAULT_PRIVATE_SPACES: Readonly<PrivateSpaceClientOptions> = {
  requireAuth: false,
  notConnected: 'Not connected',
  inviteCodeNotConnected: 'Not connected',
  createFailed: 'Failed to create private space',
  invitePow: { action: ActionType.Invite, over: 'invite-text' },
  kickPow: ActionType.Invite,
  acceptNamesAcceptor: true,
  refreshMs: null,
  narrowsRoles: false,
};

// --- Records -----------------------------------------------------------------

export type PrivateSpaceRole = 'admin' | 'moderator' | 'member';

export interface PrivateSpaceInfo {
  /** 32 lower-case hex digits. */
  spaceId: string;
  spaceIdBech32: string;
  encryptedName?: string;
  name?: string;
  role: string;
  joinedAt: number;
  memberCount: number;
  keyVersion: number;
  /** The caller's box of the current key, when the node hands one out. */
  encryptedSpaceKey?: string;
  /** Who sealed that box. */
  inviter?: string;
}

export interface PendingInvite {
  inviteHash: string;
  spaceId: string;
  inviter: string;
  encryptedSpaceKey: string;
  createdAt: number;
  expiresAt: number | null;
  message: string | null;
}

export interface SpaceMember {
  member: string;
  role: string;
  joinedAt: number;
  invitedBy: string;
}

type RawListing = RawPrivateSpace & { encrypted_space_key?: string; inviter?: string };

/** A listing entry with both id forms filled in, whichever the node sent. */
export function toPrivateSpaceInfo(raw: RawListing, mapRole?: (role: string) => string): PrivateSpaceInfo {
  const id = raw.space_id || raw.space_id_bech32;
  const info: PrivateSpaceInfo = {
    spaceId: spaceIdKey(id),
    spaceIdBech32: raw.space_id_bech32 || spaceIdToBech32(id) || id,
    role: mapRole ? mapRole(String(raw.role)) : String(raw.role),
    joinedAt: Number(raw.joined_at) || 0,
    memberCount: Number(raw.member_count) || 0,
    keyVersion: Number(raw.key_version) || 0,
  };
  if (typeof raw.encrypted_name === 'string' && raw.encrypted_name) info.encryptedName = raw.encrypted_name;
  if (typeof raw.name === 'string' && raw.name) info.name = raw.name;
  if (typeof raw.encrypted_space_key === 'string' && raw.encrypted_space_key) info.encryptedSpaceKey = raw.encrypted_space_key;
  if (typeof raw.inviter === 'string' && raw.inviter) info.inviter = raw.inviter.toLowerCase();
  return info;
}

/** The chat shows every role other than admin and moderator as member. */
export const chatRole = (role: string): PrivateSpaceRole =>
  role === 'admin' || role === 'moderator' ? role : 'member';

export function toPendingInvite(raw: RawInvite): PendingInvite {
  return {
    inviteHash: raw.invite_hash,
    spaceId: raw.space_id,
    inviter: raw.inviter,
    encryptedSpaceKey: raw.encrypted_space_key,
    createdAt: Number(raw.created_at) || 0,
    expiresAt: typeof raw.expires_at === 'number' ? raw.expires_at : null,
    message: typeof raw.message === 'string' && raw.message ? raw.message : null,
  };
}

export function toSpaceMember(raw: RawMember): SpaceMember {
  return { member: raw.member, role: String(raw.role), joinedAt: Number(raw.joined_at) || 0, invitedBy: raw.invited_by };
}

// --- Operations --------------------------------------------------------------

export interface SpaceRpc {
  call: NodeCall;
}

/** Who acts: the hex key, a signer and, in browser mode, the seed. */
export interface SpaceActor {
  publicKey: string;
  sign(message: Uint8Array): Promise<Uint8Array | null>;
  seed?: Uint8Array | null;
}

export interface MiningSink {
  onProgress?: (progress: MiningProgress) => void;
  isCancelled?: () => boolean;
}

export const NO_IDENTITY = 'No identity available';

function keyBytes(hex: string, what: string): Uint8Array {
  const bytes = readHexBytes(hex, 32);
  if (!bytes) throw new Error(`${what} must be 64 hex digits`);
  return bytes;
}

/** Exactly 64 hex digits (a key that can be converted and sealed to). */
export function isPublicKeyHex(text: string): boolean {
  return /^[0-9a-fA-F]{64}$/.test(text);
}

/**
 * The recipient's key as 64 lower-case hex digits, from the key itself or
 * from the "vx1" address the clients show for an identity (decoded by the
 * core); null for anything else, or while the core is not loaded.
 */
export function recipientKeyOf(text: string): string | null {
  if (isPublicKeyHex(text)) return text.toLowerCase();
  if (!/^vx1/i.test(text) || !isWasmLoaded()) return null;
  try {
    const key = getWasm().decode_address(text);
    return key.length === 32 ? bytesToHex(key) : null;
  } catch {
    return null;
  }
}

async function signHex(actor: SpaceActor, text: string, failure: string): Promise<string> {
  const signature = await actor.sign(utf8Bytes(text));
  if (!signature || signature.length !== 64) throw new Error(failure);
  return bytesToHex(signature);
}

function requireSeed(actor: SpaceActor): Uint8Array {
  if (!actor.seed || actor.seed.length !== 32) throw new Error(NO_IDENTITY);
  return actor.seed;
}

/** Builds the challenge with the action's one timestamp and mines it. */
async function mineAt(
  action: ActionType,
  content: Uint8Array,
  author: Uint8Array,
  timestamp: number,
  sink: MiningSink,
): Promise<PowRpcParams> {
  const challenge = { ...(await createChallenge(action, content, author, getDifficulty(action))), timestamp };
  const solution = await minePow(challenge, TESTNET_CONFIG, sink.onProgress, sink.isCancelled);
  return solutionToRpcParams(solution);
}

const nowSeconds = () => Math.floor(Date.now() / 1000);

/** Seals a space key for one member with the sender's X25519 secret. */
export function sealSpaceKeyFor(spaceKey: Uint8Array, memberHex: string, senderSecret: Uint8Array): string {
  return bytesToHex(encryptSpaceKeyForRecipient(spaceKey, ed25519PublicToX25519(keyBytes(memberHex, 'Member key')), senderSecret));
}

/** Opens a key box from `senderHex` with one's seed; null when it does not open. */
export function openSpaceKeyBox(boxHex: string, senderHex: string, seed: Uint8Array): Uint8Array | null {
  if (!/^[0-9a-fA-F]*$/.test(boxHex) || boxHex.length % 2 !== 0 || !isPublicKeyHex(senderHex)) return null;
  const box = readHexBytes(boxHex, boxHex.length / 2);
  if (!box) return null;
  const own = deriveX25519Keys(seed);
  try {
    const key = decryptSpaceKey(box, ed25519PublicToX25519(readHexBytes(senderHex, 32)!), own.secretKey);
    return key && key.length === 32 ? key : null;
  } catch {
    return null;
  } finally {
    own.secretKey.fill(0);
  }
}

export interface CreatedPrivateSpace {
  spaceId: string;
  spaceIdBech32: string;
  spaceKey: Uint8Array;
}

export async function createPrivateSpace(
  rpc: SpaceRpc,
  actor: SpaceActor,
  name: string,
  options: PrivateSpaceClientOptions,
  sink: MiningSink = {},
): Promise<CreatedPrivateSpace> {
  const seed = requireSeed(actor);
  const creator = actor.publicKey.toLowerCase();
  const author = keyBytes(creator, 'Creator key');
  const timestamp = nowSeconds();
  const spaceKey = generateSpaceKey();
  const own = deriveX25519Keys(seed);
  let creatorEncryptedKey: string;
  try {
    creatorEncryptedKey = bytesToHex(encryptSpaceKeyForRecipient(spaceKey, own.publicKey, own.secretKey));
  } finally {
    own.secretKey.fill(0);
  }
  const encryptedName = bytesToHex(await encryptSpaceName(name, spaceKey));
  const text = createPrivateSpaceText(creator, timestamp);
  const signature = await signHex(actor, text, 'Failed to sign space creation');
  // Every client mines over the creation text, which the node rebuilds from
  // what it receives; the plain name never leaves the page.
  const proof = await mineAt(ActionType.SpaceCreation, utf8Bytes(text), author, timestamp, sink);
  const result = await rpc.call('create_private_space', {
    name: encryptedName,
    creator,
    creator_encrypted_key: creatorEncryptedKey,
    signature,
    ...proof,
  });
  const hex = typeof result?.space_id === 'string' ? spaceIdToHex(result.space_id) : null;
  if (!hex) throw new Error(options.createFailed);
  return { spaceId: hex, spaceIdBech32: result.space_id_bech32 || spaceIdToBech32(hex)!, spaceKey };
}

export interface InviteRequest {
  spaceId: string;
  spaceKey: Uint8Array;
  invitee: string;
  message?: string;
}

/** Seals the space key for the invitee, signs, mines and sends; resolves to the invite hash. */
export async function inviteToSpace(
  rpc: SpaceRpc,
  actor: SpaceActor,
  request: InviteRequest,
  options: PrivateSpaceClientOptions,
  sink: MiningSink = {},
): Promise<string> {
  const seed = requireSeed(actor);
  const inviter = actor.publicKey.toLowerCase();
  const invitee = request.invitee.trim().toLowerCase();
  if (!isPublicKeyHex(invitee)) throw new Error('Invalid recipient address (must be 64 hex characters)');
  const own = deriveX25519Keys(seed);
  let box: string;
  try {
    box = sealSpaceKeyFor(request.spaceKey, invitee, own.secretKey);
  } finally {
    own.secretKey.fill(0);
  }
  const timestamp = nowSeconds();
  const content =
    options.invitePow.over === 'invitee-key'
      ? keyBytes(invitee, 'Invitee key')
      : utf8Bytes(invitePowText(request.spaceId, inviter, invitee));
  const proof = await mineAt(options.invitePow.action, content, keyBytes(inviter, 'Inviter key'), timestamp, sink);
  // Signed after mining (the dialog shows "Sending..." from here); the
  // text carries the mined challenge's time, whichever comes first.
  const signature = await signHex(actor, inviteText(request.spaceId, inviter, invitee, timestamp), 'Failed to sign invite');
  const params: Record<string, unknown> = {
    space_id: request.spaceId,
    inviter,
    invitee,
    encrypted_space_key: box,
    signature,
    ...proof,
  };
  const message = request.message?.trim();
  if (message) params.message = message;
  const result = await rpc.call('invite_to_space', params);
  if (typeof result?.invite_hash !== 'string' || !result.invite_hash) throw new Error('Failed to send invite');
  return result.invite_hash;
}

export async function acceptInvite(
  rpc: SpaceRpc,
  actor: SpaceActor,
  inviteHash: string,
  options: PrivateSpaceClientOptions,
): Promise<string> {
  const acceptor = actor.publicKey.toLowerCase();
  const timestamp = nowSeconds();
  const text = acceptInviteText(inviteHash, options.acceptNamesAcceptor ? acceptor : null, timestamp);
  const signature = await signHex(actor, text, 'Failed to sign accept request');
  const result = await rpc.call('accept_invite', {
    invite_hash: inviteHash,
    acceptor,
    signature,
    timestamp,
  });
  if (typeof result?.space_id !== 'string' || !result.space_id) throw new Error('Failed to accept invite');
  return result.space_id;
}

export async function declineInvite(rpc: SpaceRpc, actor: SpaceActor, inviteHash: string): Promise<boolean> {
  const timestamp = nowSeconds();
  const signature = await signHex(actor, declineInviteText(inviteHash, timestamp), 'Failed to sign decline request');
  const result = await rpc.call('decline_invite', {
    invite_hash: inviteHash,
    decliner: actor.publicKey.toLowerCase(),
    signature,
    timestamp,
  });
  return result?.success === true;
}

export async function leaveSpace(rpc: SpaceRpc, actor: SpaceActor, spaceId: string): Promise<boolean> {
  const member = actor.publicKey.toLowerCase();
  const timestamp = nowSeconds();
  const signature = await signHex(actor, leaveSpaceText(spaceId, member, timestamp), 'Failed to sign leave request');
  const result = await rpc.call('leave_space', { space_id: spaceId, member, signature, timestamp });
  return result?.success === true;
}

// --- Key rotation ------------------------------------------------------------

export interface RotatedKey {
  spaceKey: Uint8Array;
  /** Member key to key-box hex, for everyone who stays. */
  boxes: Record<string, string>;
  /** Members who stay but whose box could not be made. */
  leftOut: string[];
}

/** A new key sealed for every member but `removed` (the admin included). */
export function rotateSpaceKey(
  members: readonly string[],
  removed: string,
  adminSeed: Uint8Array,
  logger: { warn(...args: unknown[]): void } = console,
): RotatedKey {
  const spaceKey = generateSpaceKey();
  const own = deriveX25519Keys(adminSeed);
  const boxes: Record<string, string> = {};
  const leftOut: string[] = [];
  const gone = removed.toLowerCase();
  try {
    for (const raw of members) {
      const member = raw.toLowerCase();
      if (member === gone || member in boxes) continue;
      try {
        boxes[member] = sealSpaceKeyFor(spaceKey, member, own.secretKey);
      } catch (error) {
        leftOut.push(member);
        logger.warn('[PrivateSpaces] Could not seal the new key for a member:', member, errorMessage(error, ''));
      }
    }
  } finally {
    own.secretKey.fill(0);
  }
  return { spaceKey, boxes, leftOut };
}

export interface KickRequest {
  spaceId: string;
  member: string;
  /** Every listed member's key, the admin and the removed one included. */
  members: readonly string[];
  currentKeyVersion: number;
  /** The space's name, stored with the new key where no record names it. */
  name?: string;
}

export interface KickOutcome {
  success: boolean;
  keyVersion: number;
  spaceKey: Uint8Array;
  leftOut: string[];
}

export async function kickMember(
  rpc: SpaceRpc,
  actor: SpaceActor,
  request: KickRequest,
  options: PrivateSpaceClientOptions,
  sink: MiningSink = {},
  logger?: { warn(...args: unknown[]): void },
): Promise<KickOutcome> {
  const seed = requireSeed(actor);
  const admin = actor.publicKey.toLowerCase();
  const member = request.member.toLowerCase();
  const target = keyBytes(member, 'Member key');
  const rotated = rotateSpaceKey(request.members, member, seed, logger);
  const keyVersion = request.currentKeyVersion + 1;
  const timestamp = nowSeconds();
  const proof = await mineAt(options.kickPow, target, keyBytes(admin, 'Admin key'), timestamp, sink);
  const signature = await signHex(actor, kickText(request.spaceId, admin, member, keyVersion, timestamp), 'Failed to sign kick');
  const result = await rpc.call('kick_member', {
    space_id: request.spaceId,
    admin,
    member,
    new_encrypted_keys: rotated.boxes,
    key_version: keyVersion,
    ...proof,
    signature,
  });
  return {
    success: result?.success === true,
    keyVersion: typeof result?.key_version === 'number' ? result.key_version : keyVersion,
    spaceKey: rotated.spaceKey,
    leftOut: rotated.leftOut,
  };
}

/** What a kick that left members without the new key says. */
export function leftOutText(leftOut: readonly string[]): string {
  const keys = leftOut.map((k) => `${k.slice(0, 8)}...`).join(', ');
  return `Member kicked, but the new key could not be shared with: ${keys}. They cannot read new content until re-invited.`;
}

/**
 * The rotated key of a listing entry newer than the stored version: the
 * caller's box opened with its seed, or null when there is none to take
 * (not newer, no box, or a box that does not open).
 */
export function rotatedKeyOf(
  entry: PrivateSpaceInfo,
  storedVersion: number | null,
  seed: Uint8Array,
): Uint8Array | null {
  if (storedVersion === null || entry.keyVersion <= storedVersion) return null;
  if (!entry.encryptedSpaceKey || !entry.inviter) return null;
  return openSpaceKeyBox(entry.encryptedSpaceKey, entry.inviter, seed);
}
