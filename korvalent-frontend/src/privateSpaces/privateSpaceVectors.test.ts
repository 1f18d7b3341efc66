// The private-space texts, ids and the creator's key box against the known
// answers in vectors/privatespaces/vectors.json, which a native test
// recomputes with the native Bech32m codec and libsodium.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { ed25519 } from '@noble/curves/ed25519.js';
import { describe, expect, it } from 'vitest';

import { bytesToHex, readHexBytes, utf8Bytes } from '../shared/encoding';
import {
  acceptInviteText,
  createPrivateSpaceText,
  declineInviteText,
  inviteText,
  kickText,
  leaveSpaceText,
  openSpaceKeyBox,
} from './privateSpaces';
import { spaceIdToBech32, spaceIdToHex } from '../ids/spaceIds';
import { deriveX25519Keys, x25519BoxWithNonce } from '../encryption/x25519';

const here = path.dirname(fileURLToPath(import.meta.url));
const vectors = JSON.parse(readFileSync(path.join(here, '../../vectors/privatespaces/vectors.json'), 'utf8')) as {
  space_ids: { hex: string; sp1: string }[];
  inputs: { space_id: string; space_id_sp1: string; timestamp: number; invite_hash: string; key_version: number; a_public: string; b_public: string };
  signed_texts: { action: string; text: string; signer_seed: string; signature: string }[];
  creator_boxes: { seed: string; nonce: string; space_key: string; box: string }[];
};

describe('private-space vectors', () => {
  it.each(vectors.space_ids)('$hex is $sp1', ({ hex, sp1 }) => {
    expect(spaceIdToBech32(hex)).toBe(sp1);
    expect(spaceIdToHex(sp1)).toBe(hex);
  });

  const { space_id: s, space_id_sp1: sp, timestamp: t, invite_hash: h, key_version: v, a_public: a, b_public: b } = vectors.inputs;
  const built: Record<string, string> = {
    create: createPrivateSpaceText(a, t),
    invite: inviteText(s, a, b, t),
    invite_sp1: inviteText(sp, a, b, t),
    accept_with_acceptor: acceptInviteText(h, b, t),
    accept: acceptInviteText(h, null, t),
    decline: declineInviteText(h, t),
    kick: kickText(s, a, b, v, t),
    leave: leaveSpaceText(s, b, t),
  };
  it.each(vectors.signed_texts)('$action: the text and its signature', ({ action, text, signer_seed, signature }) => {
    expect(built[action]).toBe(text);
    expect(bytesToHex(ed25519.sign(utf8Bytes(built[action]), readHexBytes(signer_seed, 32)!))).toBe(signature);
  });

  it.each(vectors.creator_boxes)('the creator box of $seed', ({ seed, nonce, space_key, box }) => {
    const seedBytes = readHexBytes(seed, 32)!;
    const own = deriveX25519Keys(seedBytes);
    expect(bytesToHex(x25519BoxWithNonce(readHexBytes(space_key, 32)!, own.publicKey, own.secretKey, readHexBytes(nonce, 24)!))).toBe(box);
    expect(bytesToHex(openSpaceKeyBox(box, bytesToHex(ed25519.getPublicKey(seedBytes)), seedBytes)!)).toBe(space_key);
  });
});
