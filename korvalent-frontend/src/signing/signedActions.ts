// The signed records and texts of the actions every social client submits
// (posts, replies, engagements, spam reports, counter-attestations) and the
// submitting operations over them. The node rebuilds each record from the
// submitted fields, so every byte and every character here is fixed.
// The clients differ only in texts and small rules: SignedActionOptions, in
// each client's profile.
import type { NodeCall } from '../rpc/nodeMethods';
import {
  ActionType,
  TESTNET_CONFIG,
  cappedDifficulty,
  createChallengeWithRawHash,
  getDifficulty,
  solutionToRpcParams,
  type MiningProgress,
  type PowRpcParams,
} from '../pow/actionPow';
import { minePow, type ActionPowWorkerClient } from '../pow/actionPowWorker';
import { sendFailure } from '../rpc/nodeReachability';
import { PRIVATE_PREFIX, stripTitleSeparator } from '../encryption/encryption';
import { bytesToHex, readHexBytes, utf8Bytes } from '../shared/encoding';
import { contentIdToHash, leadingZeroBits, sha256 } from '../ids/identifiers';
import type { MediaRef } from '../types/node';

export const CONTENT_RECORD_BYTES = 41;
export const SPAM_PUZZLE_BYTES = 81;
export const SPAM_RECORD_BYTES = 57;
export const SPAM_POW_DIFFICULTY = 12;
export const SPAM_POW_NONCE_SPACE = '0000000000000000';
export const SPAM_POW_PROGRESS_EVERY = 256;
const SPAM_LABEL = 'SPAM_ATTESTATION';

export type SpamReason = 'advertising' | 'repetitive' | 'off_topic' | 'harassment' | 'illegal_content';
export const REASON_U8: Readonly<Record<SpamReason, number>> = {
  advertising: 1,
  repetitive: 2,
  off_topic: 3,
  harassment: 4,
  illegal_content: 5,
};

/** The reason's code, looked up lower-cased; 0 for any other name. */
export function reasonCode(reason: string): number {
  const key = reason.toLowerCase();
  return Object.prototype.hasOwnProperty.call(REASON_U8, key) ? REASON_U8[key as SpamReason] : 0;
}

function requireSeconds(timestamp: number): void {
  if (!Number.isSafeInteger(timestamp) || timestamp < 0) throw new Error('timestamp must be whole Unix seconds');
}

function requireLength(bytes: Uint8Array, length: number, what: string): void {
  if (bytes.length !== length) throw new Error(`${what} must be ${length} bytes, got ${bytes.length}`);
}

function putLe64(out: Uint8Array, offset: number, value: number | bigint): void {
  new DataView(out.buffer, out.byteOffset, out.byteLength).setBigUint64(offset, BigInt(value), true);
}

/** The text a post's hash, proof of work and record cover: title, a blank line, body. */
export function postContent(title: string, body: string): string {
  return `${title}\n\n${body}`;
}

/**
 * Content hash (32) | timestamp (u64 little-endian, seconds) | private flag
 * (1). The challenge carries the same seconds big-endian.
 */
export function buildContentRecord(contentHash: Uint8Array, timestamp: number, isPrivate: boolean): Uint8Array {
  requireLength(contentHash, 32, 'Content hash');
  requireSeconds(timestamp);
  const out = new Uint8Array(CONTENT_RECORD_BYTES);
  out.set(contentHash, 0);
  putLe64(out, 32, timestamp);
  out[40] = isPrivate ? 1 : 0;
  return out;
}

export type PrivateFlagRule = 'prefix' | 'after-title-separator';

/**
 * Whether a body carries space-key ciphertext. The feed's bodies may hold
 * a title separator before the envelope, which it skips first.
 */
export function isPrivateCiphertext(body: string, rule: PrivateFlagRule = 'prefix'): boolean {
  const text = rule === 'after-title-separator' ? stripTitleSeparator(body) : body;
  return text.startsWith(PRIVATE_PREFIX);
}

/** "engage:" id ":" nonce ":" timestamp, and ":" reaction only for a reaction 1 to 8. */
export function engagementText(contentId: string, nonce: number | bigint, timestamp: number, reaction?: number | null): string {
  const base = `engage:${contentId}:${nonce}:${timestamp}`;
  return reaction ? `${base}:${reaction}` : base;
}

export function counterAttestationText(contentId: string, nonce: number | bigint, timestamp: number): string {
  return `counter:${contentId}:${nonce}:${timestamp}`;
}

/** Content hash (32) | attester key (32) | reason (1) | timestamp (u64 LE) | nonce (u64 LE). */
export function spamPuzzleInput(
  contentHash: Uint8Array,
  attester: Uint8Array,
  reason: number,
  timestamp: number,
  nonce: number | bigint,
): Uint8Array {
  requireLength(contentHash, 32, 'Content hash');
  requireLength(attester, 32, 'Attester public key');
  requireSeconds(timestamp);
  const out = new Uint8Array(SPAM_PUZZLE_BYTES);
  out.set(contentHash, 0);
  out.set(attester, 32);
  out[64] = reason;
  putLe64(out, 65, timestamp);
  putLe64(out, 73, nonce);
  return out;
}

/** "SPAM_ATTESTATION" | content hash (32) | reason (1) | timestamp (u64 LE). */
export function buildSpamAttestationRecord(contentHash: Uint8Array, reason: number, timestamp: number): Uint8Array {
  requireLength(contentHash, 32, 'Content hash');
  requireSeconds(timestamp);
  const out = new Uint8Array(SPAM_RECORD_BYTES);
  out.set(utf8Bytes(SPAM_LABEL), 0);
  out.set(contentHash, 16);
  out[48] = reason;
  putLe64(out, 49, timestamp);
  return out;
}

export interface SpamPowSolution {
  nonce: number;
  hash: Uint8Array;
}

/**
 * Nonce 0 upward until SHA-256 of the 81 bytes has 12 leading zero bits
 * (about 4,096 attempts). Each attempt awaits the platform digest, which
 * keeps the page responsive.
 */
export async function mineSpamPow(
  contentHash: Uint8Array,
  attester: Uint8Array,
  reason: number,
  timestamp: number,
  onAttempts?: (attempts: number) => void,
): Promise<SpamPowSolution> {
  const input = spamPuzzleInput(contentHash, attester, reason, timestamp, 0);
  const view = new DataView(input.buffer);
  for (let nonce = 0; ; nonce++) {
    view.setBigUint64(73, BigInt(nonce), true);
    const hash = await sha256(input);
    if (leadingZeroBits(hash) >= SPAM_POW_DIFFICULTY) return { nonce, hash };
    if ((nonce + 1) % SPAM_POW_PROGRESS_EVERY === 0) onAttempts?.(nonce + 1);
  }
}

// --- The submitting operations ---------------------------------------------

/** The transport as the operations use it (a `KorvalentRpc`). */
export interface ActionRpc {
  call: NodeCall;
}

/** Any identity signer: 64 signature bytes, or null when it cannot sign. */
export interface ActionSigner {
  sign(message: Uint8Array): Promise<Uint8Array | null>;
}

/** How a client signs and sends its actions (its profile's `signedActions`). */
export interface SignedActionOptions {
  /** The texts when the signer yields nothing. */
  signErrors: {
    post: string;
    reply: string;
    engagement: string;
    spamReport: string;
    counterAttestation: string;
  };
  privateFlag: PrivateFlagRule;
  /** The action a counter-attestation's proof of work is mined as. */
  counterAction: typeof ActionType.Engage | typeof ActionType.SpamAttestation;
  /** The bits a counter-attestation is mined at, when the client names its own; else the action's. */
  counterDifficulty?: number;
  /** The error of a failed counter-attestation without a message of its own. */
  counterFailure?: string;
  /** `submit_post` always carries `media_refs` (an empty array without images). */
  postMediaRefs: boolean;
  /** `submit_reply` always carries `media_refs`. */
  replyMediaRefs: boolean;
  /** The error of a `submitPost` made while not connected, if the client names one. */
  postNotConnectedError: string | null;
}

/** The text of a signer that yields nothing, where a client names no text of its own. */
export const SIGN_MESSAGE_FAILED = 'Failed to sign message';


/**
 * The signing of a client that names no texts of its own: every signer that
 * yields nothing fails with one text, posts always carry their media list.
 */
export const DEFAULT_SIGNED_ACTIONS: Readonly<SignedActionOptions> = {
  signErrors: {
    post: SIGN_MESSAGE_FAILED,
    reply: SIGN_MESSAGE_FAILED,
    engagement: SIGN_MESSAGE_FAILED,
    spamReport: SIGN_MESSAGE_FAILED,
    counterAttestation: SIGN_MESSAGE_FAILED,
  },
  privateFlag: 'prefix',
  counterAction: ActionType.Engage,
  postMediaRefs: true,
  replyMediaRefs: false,
  postNotConnectedError: null,
};

export const DEFAULT_ACTION_ERRORS = {
  post: 'Failed to submit post',
  reply: 'Failed to submit reply',
  engagement: 'Failed to submit engagement',
  spamReport: 'Failed to submit spam report',
  counterAttestation: 'Failed to submit counter attestation',
} as const;

/** The message of a thrown error, or the default when it has none. */
export function actionErrorText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return fallback;
}

export interface ActionProgressSink {
  onProgress?: (progress: MiningProgress) => void;
  /** Where the proof is mined; the page's pool of workers by default. */
  worker?: Pick<ActionPowWorkerClient, 'computePowViaWorker'>;
}

async function signOrThrow(signer: ActionSigner, message: Uint8Array, failure: string): Promise<string> {
  let signature: Uint8Array | null;
  try {
    signature = await signer.sign(message);
  } catch (error) {
    throw error instanceof Error ? await sendFailure(error) : error;
  }
  // The node's signer gives nothing when the node stopped: then that is the failure.
  if (!signature || signature.length !== 64) throw await sendFailure(new Error(failure));
  return bytesToHex(signature);
}

/** A submission that did not arrive because no node answered says so. */
async function submit(rpc: ActionRpc, method: 'submit_post' | 'submit_reply', params: Record<string, unknown>) {
  try {
    return await rpc.call(method, params);
  } catch (error) {
    throw error instanceof Error ? await sendFailure(error) : error;
  }
}

function contentHashOf(contentId: string): Uint8Array {
  const hash = contentIdToHash(contentId);
  if (!hash) throw new Error('Content id must be 64 hex digits, with or without "sha256:"');
  return hash;
}

function authorKey(hex: string, what: string): Uint8Array {
  const key = readHexBytes(hex, 32);
  if (!key) throw new Error(`${what} must be 64 hex digits`);
  return key;
}

const nowSeconds = () => Math.floor(Date.now() / 1000);

export interface PostSubmission {
  spaceId: string;
  title: string;
  body: string;
  authorPublicKey: string;
  signer: ActionSigner;
  proof: PowRpcParams;
  mediaRefs?: MediaRef[];
}

/** Signs the content record and sends `submit_post`; resolves to the node's `content_id`. */
export async function sendPost(rpc: ActionRpc, post: PostSubmission, options: SignedActionOptions): Promise<string> {
  const hash = await sha256(utf8Bytes(postContent(post.title, post.body)));
  const record = buildContentRecord(hash, post.proof.timestamp, isPrivateCiphertext(post.body, options.privateFlag));
  const signature = await signOrThrow(post.signer, record, options.signErrors.post);
  const params: Record<string, unknown> = {
    space_id: post.spaceId,
    title: post.title,
    body: post.body,
    author_id: post.authorPublicKey,
    signature,
    ...post.proof,
  };
  if (options.postMediaRefs || (post.mediaRefs && post.mediaRefs.length > 0)) params.media_refs = post.mediaRefs ?? [];
  const result = await submit(rpc, 'submit_post', params);
  return typeof result?.content_id === 'string' ? result.content_id : '';
}

export interface ReplySubmission {
  parentId: string;
  body: string;
  authorPublicKey: string;
  signer: ActionSigner;
  proof: PowRpcParams;
  mediaRefs?: MediaRef[];
}

export async function sendReply(rpc: ActionRpc, reply: ReplySubmission, options: SignedActionOptions): Promise<string> {
  const hash = await sha256(utf8Bytes(reply.body));
  const record = buildContentRecord(hash, reply.proof.timestamp, isPrivateCiphertext(reply.body, options.privateFlag));
  const signature = await signOrThrow(reply.signer, record, options.signErrors.reply);
  const params: Record<string, unknown> = {
    parent_id: reply.parentId,
    body: reply.body,
    author_id: reply.authorPublicKey,
    signature,
    ...reply.proof,
  };
  if (options.replyMediaRefs || (reply.mediaRefs && reply.mediaRefs.length > 0)) params.media_refs = reply.mediaRefs ?? [];
  const result = await submit(rpc, 'submit_reply', params);
  return typeof result?.content_id === 'string' ? result.content_id : '';
}

/** Mines an action challenge over a content id's own 32 bytes (no re-hashing). */
async function mineOverContentId(
  actionType: ActionType,
  contentHash: Uint8Array,
  author: Uint8Array,
  sink: ActionProgressSink,
  difficulty: number = getDifficulty(actionType),
) {
  const challenge = createChallengeWithRawHash(actionType, contentHash, author, difficulty);
  if (sink.worker) return sink.worker.computePowViaWorker(challenge, TESTNET_CONFIG, sink.onProgress).promise;
  return minePow(challenge, TESTNET_CONFIG, sink.onProgress);
}

export interface EngagementSubmission {
  contentId: string;
  engagerPublicKey: string;
  signer: ActionSigner;
  /** 1 to 8; absent or 0 is an engagement without a reaction. */
  reaction?: number | null;
}

/** Mines the Engage proof of work, signs the engagement text and sends `submit_engagement`. */
export async function sendEngagement(
  rpc: ActionRpc,
  engagement: EngagementSubmission,
  options: SignedActionOptions,
  sink: ActionProgressSink = {},
): Promise<boolean> {
  const hash = contentHashOf(engagement.contentId);
  const solution = await mineOverContentId(
    ActionType.Engage,
    hash,
    authorKey(engagement.engagerPublicKey, 'Engager public key'),
    sink,
  );
  const pow = solutionToRpcParams(solution);
  const reaction = engagement.reaction ? engagement.reaction : null;
  const text = engagementText(engagement.contentId, pow.pow_nonce, pow.timestamp, reaction);
  const signature = await signOrThrow(engagement.signer, utf8Bytes(text), options.signErrors.engagement);
  const params: Record<string, unknown> = {
    content_id: engagement.contentId,
    author_id: engagement.engagerPublicKey,
    signature,
    ...pow,
  };
  if (reaction) params.emoji = reaction;
  const result = await rpc.call('submit_engagement', params);
  return result?.engaged === true || result?.reaction_stored === true;
}

export interface AttestationOutcome {
  success: boolean;
  thresholdReached: boolean;
}

interface NodeAttestationResult {
  success?: boolean;
  stored?: boolean;
  threshold_reached?: boolean;
}

function attestationOutcome(result: NodeAttestationResult | null | undefined): AttestationOutcome {
  const success = typeof result?.success === 'boolean' ? result.success : result?.stored === true;
  return { success, thresholdReached: result?.threshold_reached === true };
}

/** A second report of the same content is refused with "already exists": it stands. */
export function isRepeatedAttestation(error: unknown): boolean {
  return error instanceof Error && /already exists/i.test(error.message);
}

export interface SpamReportSubmission {
  contentId: string;
  reason: string;
  attesterPublicKey: string;
  signer: ActionSigner;
}

export async function sendSpamReport(
  rpc: ActionRpc,
  report: SpamReportSubmission,
  options: SignedActionOptions,
  sink: ActionProgressSink = {},
): Promise<AttestationOutcome> {
  const hash = contentHashOf(report.contentId);
  const attester = authorKey(report.attesterPublicKey, 'Attester public key');
  const timestamp = nowSeconds();
  const reason = reasonCode(report.reason);
  const started = performance.now();
  const pow = await mineSpamPow(hash, attester, reason, timestamp, (attempts) =>
    sink.onProgress?.({ attempts, elapsedMs: performance.now() - started, hashRate: 0 }),
  );
  const record = buildSpamAttestationRecord(hash, reason, timestamp);
  const signature = await signOrThrow(report.signer, record, options.signErrors.spamReport);
  try {
    const result = await rpc.call('submit_spam_attestation', {
      content_id: bytesToHex(hash),
      attester_id: report.attesterPublicKey,
      reason: report.reason,
      signature,
      pow_nonce: pow.nonce,
      pow_difficulty: SPAM_POW_DIFFICULTY,
      pow_nonce_space: SPAM_POW_NONCE_SPACE,
      pow_hash: bytesToHex(pow.hash),
      timestamp,
    });
    return attestationOutcome(result);
  } catch (error) {
    if (isRepeatedAttestation(error)) return { success: true, thresholdReached: false };
    throw error;
  }
}

export interface CounterAttestationSubmission {
  contentId: string;
  attesterPublicKey: string;
  signer: ActionSigner;
}

export async function sendCounterAttestation(
  rpc: ActionRpc,
  counter: CounterAttestationSubmission,
  options: SignedActionOptions,
  sink: ActionProgressSink = {},
): Promise<AttestationOutcome> {
  const hash = contentHashOf(counter.contentId);
  const attester = authorKey(counter.attesterPublicKey, 'Attester public key');
  const difficulty = options.counterDifficulty === undefined ? getDifficulty(options.counterAction) : cappedDifficulty(options.counterDifficulty);
  const solution = await mineOverContentId(options.counterAction, hash, attester, sink, difficulty);
  const pow = solutionToRpcParams(solution);
  const text = counterAttestationText(counter.contentId, pow.pow_nonce, pow.timestamp);
  const signature = await signOrThrow(counter.signer, utf8Bytes(text), options.signErrors.counterAttestation);
  try {
    const result = await rpc.call('submit_counter_attestation', {
      content_id: bytesToHex(hash),
      attester_id: counter.attesterPublicKey,
      signature,
      ...pow,
    });
    return attestationOutcome(result);
  } catch (error) {
    if (isRepeatedAttestation(error)) return { success: true, thresholdReached: false };
    throw error;
  }
}
