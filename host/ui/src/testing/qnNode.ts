// The real stand-in node for the redemption tests (the runtime's launcher,
// on the chosen network), and sponsorship offers made on it by a sponsor key.
import { createPublicKey, generateKeyPairSync, sign } from 'node:crypto';

import { buildOfferRecord, bytesToHex } from 'korvalent-frontend/formats';
import { startQn } from 'korvalent-frontend/testing';

import { nodeCaller, type NodeCall } from '../lib/nodeRpc';

export interface TestNode {
  endpoint: string;
  auth: string;
  call: NodeCall;
  publicKey: string;
  stop(): Promise<void>;
}

export async function startNode(network: 'testnet' | 'regtest', extraArgs: string[] = []): Promise<TestNode> {
  const node = await startQn({ network, extraArgs });
  try {
    const call = nodeCaller(node.endpoint, node.authHeader);
    const info = (await call('get_identity_info', {})) as { public_key: string };
    return { endpoint: node.endpoint, auth: node.authHeader, call, publicKey: info.public_key, stop: node.stop };
  } catch (error) {
    await node.stop();
    throw error;
  }
}

/** Signs offer records: a local Ed25519 key, or the node's own through sign_message. */
export type Signer = { publicKey: string; sign(bytes: Uint8Array): Promise<string> };

export function localSigner(): Signer {
  const { privateKey } = generateKeyPairSync('ed25519');
  const der = createPublicKey(privateKey).export({ format: 'der', type: 'spki' });
  return {
    publicKey: bytesToHex(new Uint8Array(der.subarray(der.length - 32))),
    sign: async (bytes) => bytesToHex(new Uint8Array(sign(null, bytes, privateKey))),
  };
}

export function nodeSigner(node: TestNode): Signer {
  return {
    publicKey: node.publicKey,
    sign: async (bytes) => ((await node.call('sign_message', { message: bytesToHex(bytes) })) as { signature: string }).signature,
  };
}

export interface OfferOptions {
  slots?: number;
  autoApprove?: boolean;
  minPowDifficulty?: number;
  expiresDays?: number;
  /** The node's clock when it runs with a fixed one. */
  timestamp?: number;
}

// Offer ids hash the signed record: vary the expiry so that offers made in
// the same second differ.
let offersMade = 0;

export async function createOffer(node: TestNode, sponsor: Signer, options: OfferOptions = {}): Promise<string> {
  const slots = options.slots ?? 1;
  const difficulty = options.minPowDifficulty ?? 8;
  const timestamp = options.timestamp ?? Math.floor(Date.now() / 1000);
  const days = options.expiresDays ?? 1 + (offersMade++ % 300);
  const record = buildOfferRecord(sponsor.publicKey, slots, 'probationary', days, difficulty, false, timestamp);
  const result = (await node.call('create_sponsorship_offer', {
    sponsor_pubkey: sponsor.publicKey,
    slots,
    offer_type: 'probationary',
    expires_days: days,
    min_pow_difficulty: difficulty,
    application_required: false,
    auto_approve: options.autoApprove ?? true,
    signature: await sponsor.sign(record),
    timestamp,
  })) as { offer_id: string };
  return result.offer_id;
}
