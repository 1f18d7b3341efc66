// The runtime's challenges, records, identifiers and envelopes against the
// known answers in vectors/crypto/vectors.json, which a native test
// recomputes with OpenSSL and libargon2. Random inputs (nonce spaces, salts,
// initialisation vectors) are fixed by feeding the platform's random source
// the vector's bytes in the order the code draws them.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { afterEach, describe, expect, it, vi } from 'vitest';

import {
  argon2idHash,
  computePow,
  createChallenge,
  leadingZeros,
  serializeChallenge,
  solutionToRpcParams,
  TESTNET_CONFIG,
  type ActionType,
  type PoWChallenge,
} from './actionPow';
import { bytesToHex, utf8Bytes } from '../shared/encoding';
import {
  decryptContent,
  decryptMedia,
  decryptPost,
  decryptSpaceName,
  decryptWithSpaceKey,
  derivePassphraseKey,
  encryptContent,
  encryptMedia,
  encryptPost,
  encryptSpaceName,
  encryptWithSpaceKey,
} from '../encryption/encryption';
import {
  applyClass,
  buildCancelRecord,
  buildClaimRecord,
  buildDecisionRecord,
  buildListRecord,
  buildOfferRecord,
  claimPuzzleInput,
  claimTarget,
  CONTENT_ID_PREFIX,
  contentIdToHash,
  getProfileSpaceId,
  mineClaimPow,
  sha256,
  spaceClassOf,
  type OfferType,
  type SpaceClass,
} from '../ids/identifiers';
import { decodeInviteToken, encodeInviteToken, type InviteTokenPayload } from '../sponsorship/invite';

const here = path.dirname(fileURLToPath(import.meta.url));

interface ActionVector {
  name: string;
  action_type: ActionType;
  content: string;
  content_hash: string;
  author: string;
  timestamp: number;
  difficulty: number;
  nonce_space: string;
  challenge: string;
  nonce: number;
  argon2id: string;
}

interface Vectors {
  action_challenges: (ActionVector & { hash_input: string; leading_zeros: number })[];
  action_solutions: (ActionVector & { rpc_params: Record<string, unknown> })[];
  content_ids: { content: string; hash: string; id: string }[];
  space_ids: { class: SpaceClass; hash: string; hex: string; sp1: string }[];
  profile_ids: { pubkey: string; id: string }[];
  records: {
    claim: { offer_id: string; claimant: string; timestamp: number; output: string; bytes: string };
    offers: {
      sponsor: string;
      slots: number;
      offer_type: OfferType;
      expires_days: number;
      min_pow_difficulty: number;
      application_required: boolean;
      timestamp: number;
      bytes: string;
    }[];
    cancel: { offer_id: string; timestamp: number; bytes: string };
    decision: { claimant: string; timestamp: number; bytes: string };
    list: { sponsor: string; timestamp: number; bytes: string };
  };
  claim_pow: { min_pow_difficulty: number; target: number; nonce_space: string; nonce: number; input: string; output: string }[];
  passphrase_envelopes: { plaintext: string; passphrase: string; salt: string; iv: string; key: string; envelope: string }[];
  encrypted_posts: {
    title: string;
    body: string;
    passphrase: string;
    salt: string;
    iv: string;
    envelope_title: string;
    envelope: string;
  }[];
  encrypted_media: { bytes: string; passphrase: string; salt: string; iv: string; sealed: string }[];
  private_envelopes: { plaintext: string; key: string; iv: string; envelope: string }[];
  space_names: { name: string; key: string; iv: string; bytes: string }[];
  invite_tokens: { payload: InviteTokenPayload; json: string; token: string }[];
}

const vectors = JSON.parse(readFileSync(path.join(here, '../../vectors/crypto/vectors.json'), 'utf8')) as Vectors;

const bytes = (hex: string) => Uint8Array.from(Buffer.from(hex, 'hex'));

/** The platform's random source hands out these blocks, in order and of the asked size. */
function feedRandom(...blocks: string[]): void {
  const queue = blocks.map(bytes);
  vi.spyOn(crypto, 'getRandomValues').mockImplementation(<T extends ArrayBufferView | null>(array: T): T => {
    const next = queue.shift();
    const target = array as unknown as Uint8Array;
    if (!next || next.length !== target.length) throw new Error(`unexpected draw of ${target.length} random bytes`);
    target.set(next);
    return array;
  });
}

afterEach(() => {
  vi.restoreAllMocks();
});

function challengeOf(v: ActionVector): PoWChallenge {
  return {
    actionType: v.action_type,
    contentHash: bytes(v.content_hash),
    authorId: bytes(v.author),
    timestamp: v.timestamp,
    difficulty: v.difficulty,
    nonceSpace: bytes(v.nonce_space),
  };
}

describe('action proof of work', () => {
  it.each(vectors.action_challenges)('$name: challenge, hash input and Argon2id', async (v) => {
    expect(bytesToHex(await sha256(utf8Bytes(v.content)))).toBe(v.content_hash);
    // createChallenge hashes the content, floors the clock to seconds and draws the nonce space.
    vi.spyOn(Date, 'now').mockReturnValue(v.timestamp * 1000 + 999);
    feedRandom(v.nonce_space);
    const made = await createChallenge(v.action_type, utf8Bytes(v.content), bytes(v.author), v.difficulty);
    expect(bytesToHex(serializeChallenge(made))).toBe(v.challenge);

    const input = new Uint8Array(90);
    input.set(serializeChallenge(challengeOf(v)));
    new DataView(input.buffer).setBigUint64(82, BigInt(v.nonce), false);
    expect(bytesToHex(input)).toBe(v.hash_input);
    const hash = await argon2idHash(input, bytes(v.nonce_space), TESTNET_CONFIG);
    expect(bytesToHex(hash)).toBe(v.argon2id);
    expect(leadingZeros(hash)).toBe(v.leading_zeros);
  });

  it.each(vectors.action_solutions)('$name: the miner finds the first solving nonce', async (v) => {
    const solution = await computePow(challengeOf(v), TESTNET_CONFIG);
    expect(solution.nonce).toBe(BigInt(v.nonce));
    expect(bytesToHex(solution.hash)).toBe(v.argon2id);
    expect(solutionToRpcParams(solution)).toEqual(v.rpc_params);
  });
});

describe('identifiers', () => {
  it('content ids', async () => {
    for (const v of vectors.content_ids) {
      expect(CONTENT_ID_PREFIX + bytesToHex(await sha256(utf8Bytes(v.content)))).toBe(v.id);
      expect(bytesToHex(contentIdToHash(v.id)!)).toBe(v.hash);
    }
  });

  it('space ids: the hex form carries the class; the "sp1" form stays opaque', () => {
    for (const v of vectors.space_ids) {
      expect(applyClass(v.class, bytes(v.hash))).toBe(v.hex);
      expect(spaceClassOf(v.hex)).toBe(v.class);
      expect(spaceClassOf(v.sp1)).toBeNull();
    }
  });

  it('profile ids, whatever the case of the key', async () => {
    for (const v of vectors.profile_ids) expect(await getProfileSpaceId(v.pubkey)).toBe(v.id);
  });
});

describe('sponsorship records', () => {
  it('claim, offer, cancel, decision and list records', () => {
    const r = vectors.records;
    expect(bytesToHex(buildClaimRecord(r.claim.offer_id, r.claim.claimant, r.claim.timestamp, bytes(r.claim.output)))).toBe(
      r.claim.bytes,
    );
    for (const o of r.offers) {
      const built = buildOfferRecord(
        o.sponsor,
        o.slots,
        o.offer_type,
        o.expires_days,
        o.min_pow_difficulty,
        o.application_required,
        o.timestamp,
      );
      expect(bytesToHex(built)).toBe(o.bytes);
    }
    expect(bytesToHex(buildCancelRecord(r.cancel.offer_id, r.cancel.timestamp))).toBe(r.cancel.bytes);
    expect(bytesToHex(buildDecisionRecord(r.decision.claimant, r.decision.timestamp))).toBe(r.decision.bytes);
    expect(bytesToHex(buildListRecord(r.list.sponsor, r.list.timestamp))).toBe(r.list.bytes);
  });

  it.each(vectors.claim_pow)('claim puzzle at minimum $min_pow_difficulty', async (v) => {
    expect(claimTarget(v.min_pow_difficulty)).toBe(v.target);
    expect(bytesToHex(claimPuzzleInput(bytes(v.nonce_space), v.nonce))).toBe(v.input);
    const found = await mineClaimPow(v.target, { nonceSpace: bytes(v.nonce_space) });
    expect(found.nonce).toBe(v.nonce);
    expect(bytesToHex(found.output)).toBe(v.output);
  });

  it('invite tokens', () => {
    for (const v of vectors.invite_tokens) {
      expect(new TextDecoder().decode(utf8Bytes(JSON.stringify(v.payload)))).toBe(v.json);
      expect(encodeInviteToken(v.payload)).toBe(v.token);
      expect(decodeInviteToken(v.token)).toEqual(v.payload);
    }
  });
});

describe('envelopes', () => {
  it.each(vectors.passphrase_envelopes)('passphrase envelope of "$plaintext"', async (v) => {
    const key = await derivePassphraseKey(v.passphrase, bytes(v.salt), true);
    expect(bytesToHex(new Uint8Array(await crypto.subtle.exportKey('raw', key)))).toBe(v.key);
    feedRandom(v.salt, v.iv);
    expect(await encryptContent(v.plaintext, v.passphrase)).toBe(v.envelope);
    vi.restoreAllMocks();
    expect(await decryptContent(v.envelope, v.passphrase)).toBe(v.plaintext);
  });

  it('encrypted post', async () => {
    for (const v of vectors.encrypted_posts) {
      feedRandom(v.salt, v.iv);
      expect(await encryptPost(v.title, v.body, v.passphrase)).toEqual({ title: v.envelope_title, body: v.envelope });
      vi.restoreAllMocks();
      expect(await decryptPost(v.envelope, v.passphrase)).toEqual({ title: v.title, body: v.body });
    }
  });

  it('encrypted media', async () => {
    for (const v of vectors.encrypted_media) {
      feedRandom(v.salt, v.iv);
      expect(bytesToHex(await encryptMedia(bytes(v.bytes), v.passphrase))).toBe(v.sealed);
      vi.restoreAllMocks();
      expect(bytesToHex((await decryptMedia(bytes(v.sealed), v.passphrase))!)).toBe(v.bytes);
    }
  });

  it('space-key envelopes and space names', async () => {
    for (const v of vectors.private_envelopes) {
      feedRandom(v.iv);
      expect(await encryptWithSpaceKey(v.plaintext, bytes(v.key))).toBe(v.envelope);
      vi.restoreAllMocks();
      expect(await decryptWithSpaceKey(v.envelope, bytes(v.key))).toBe(v.plaintext);
    }
    for (const v of vectors.space_names) {
      feedRandom(v.iv);
      expect(bytesToHex(await encryptSpaceName(v.name, bytes(v.key)))).toBe(v.bytes);
      vi.restoreAllMocks();
      expect(await decryptSpaceName(bytes(v.bytes), bytes(v.key))).toBe(v.name);
    }
  });
});
