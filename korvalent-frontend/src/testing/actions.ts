// Test tooling for signed actions against the real stand-in node: the
// node's own identity (genesis on regtest) as signer through sign_message,
// a space to post in, and sponsorship of a new identity through the market
// (offer by the node, claim by the identity, approval by the node).
import { ed25519 } from '@noble/curves/ed25519.js';

import {
  ActionType,
  computePow,
  createChallenge,
  getConfig,
  getDifficulty,
  solutionToRpcParams,
} from '../pow/actionPow';
import { bytesToHex, readHexBytes, utf8Bytes } from '../shared/encoding';
import { buildClaimRecord, buildDecisionRecord, buildOfferRecord, mineClaimPow } from '../ids/identifiers';
import { initRpc, type KorvalentRpc } from '../rpc/rpc';
import type { ActionSigner } from '../signing/signedActions';
import { signThroughNode } from '../providers/NodeIdentityProvider';
import type { RunningNode } from './qn';

export interface NodeActor {
  rpc: KorvalentRpc;
  publicKey: string;
  signer: ActionSigner;
}

/** The node identity, with the cookie credential that sign_message needs. */
export async function nodeActor(qn: RunningNode): Promise<NodeActor> {
  const rpc = initRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
  const info = await rpc.call('get_identity_info');
  return { rpc, publicKey: info.public_key!, signer: { sign: (m) => signThroughNode(rpc, true, m) } };
}

export interface SeedActor {
  seed: Uint8Array;
  publicKey: string;
  signer: ActionSigner;
}

/** A browser identity from a seed, signing locally. */
export function seedActor(seedHex: string): SeedActor {
  const seed = readHexBytes(seedHex, 32)!;
  return {
    seed,
    publicKey: bytesToHex(ed25519.getPublicKey(seed)),
    signer: { sign: async (m) => ed25519.sign(m, seed) },
  };
}

const signOrFail = async (signer: ActionSigner, bytes: Uint8Array) => {
  const signature = await signer.sign(bytes);
  if (!signature) throw new Error('the test signer did not sign');
  return bytesToHex(signature);
};

/** Creates a space as the node identity; resolves to its id. */
export async function createSpaceAsNode(node: NodeActor, name: string): Promise<string> {
  const author = readHexBytes(node.publicKey, 32)!;
  const challenge = await createChallenge(ActionType.SpaceCreation, utf8Bytes(name), author, getDifficulty(ActionType.SpaceCreation));
  const proof = solutionToRpcParams(await computePow(challenge, getConfig()));
  const text = `create_space:${name}:${node.publicKey}:${proof.timestamp}`;
  const result = await node.rpc.call('create_space', {
    name,
    creator_id: node.publicKey,
    ...proof,
    signature: await signOrFail(node.signer, utf8Bytes(text)),
  });
  return result.space_id;
}

/**
 * An open offer by the node; resolves to the offer id. Two offers alike in
 * the same second are one record, which the node refuses the second time.
 */
export async function offerAsNode(node: NodeActor, slots = 1, minPowDifficulty = 8): Promise<string> {
  const timestamp = Math.floor(Date.now() / 1000);
  const record = buildOfferRecord(node.publicKey, slots, 'open', 30, minPowDifficulty, false, timestamp);
  const result = await node.rpc.call('create_sponsorship_offer', {
    sponsor_pubkey: node.publicKey,
    slots,
    offer_type: 'open',
    expires_days: 30,
    min_pow_difficulty: minPowDifficulty,
    application_required: false,
    signature: await signOrFail(node.signer, record),
    timestamp,
  });
  return result.offer_id;
}

/** The claim an identity makes on an offer: the claim puzzle and the signed claim record. */
export async function claimParams(
  offerId: string,
  claimant: { publicKey: string; signer: ActionSigner },
  minPowDifficulty = 8,
): Promise<Record<string, unknown>> {
  const pow = await mineClaimPow(minPowDifficulty);
  const timestamp = Math.floor(Date.now() / 1000);
  const record = buildClaimRecord(offerId, claimant.publicKey, timestamp, pow.output);
  return {
    offer_id: offerId,
    claimant_pubkey: claimant.publicKey,
    pow_nonce: pow.nonce,
    pow_difficulty: minPowDifficulty,
    pow_nonce_space: bytesToHex(pow.nonceSpace),
    pow_hash: bytesToHex(pow.output),
    signature: await signOrFail(claimant.signer, record),
    timestamp,
  };
}

export async function approveAsNode(node: NodeActor, offerId: string, claimant: string): Promise<void> {
  const timestamp = Math.floor(Date.now() / 1000);
  await node.rpc.call('approve_sponsorship_claim', {
    offer_id: offerId,
    claimant_pubkey: claimant,
    sponsor_pubkey: node.publicKey,
    signature: await signOrFail(node.signer, buildDecisionRecord(claimant, timestamp)),
    timestamp,
  });
}

/** The whole market flow for identities that sign in this process (at most 10). */
export async function sponsorThroughMarket(
  node: NodeActor,
  ...claimants: { publicKey: string; signer: ActionSigner }[]
): Promise<void> {
  const offerId = await offerAsNode(node, claimants.length);
  for (const claimant of claimants) {
    await node.rpc.call('claim_sponsorship_offer', await claimParams(offerId, claimant));
    await approveAsNode(node, offerId, claimant.publicKey);
  }
}
