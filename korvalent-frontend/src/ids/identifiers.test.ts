import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';

import {
  applyClass,
  buildCancelRecord,
  buildClaimRecord,
  buildDecisionRecord,
  buildListRecord,
  buildOfferRecord,
  claimPuzzleInput,
  claimTarget,
  contentIdToHash,
  getProfileSpaceId,
  isAppSpace,
  leadingZeroBits,
  mineClaimPow,
  parseAppNamespace,
  SpaceClass,
  toContentId,
} from './identifiers';
import { buildInviteUrl, decodeInviteToken, encodeInviteToken, extractInviteToken, parseInviteInput } from '../sponsorship/invite';

// Vectors are built here with Buffer and node:crypto, field by field, not
// with the builders under test.
const KEY = 'ab'.repeat(32);
const OFFER = '0123456789abcdef0123456789abcdef';
const TS = 1_734_000_123;
const be64 = (n: number) => {
  const b = Buffer.alloc(8);
  b.writeBigUInt64BE(BigInt(n));
  return b;
};
const hex = (b: Uint8Array) => Buffer.from(b).toString('hex');

describe('identifiers', () => {
  it('content ids and space classes', () => {
    const digest = 'cd'.repeat(32);
    expect(hex(contentIdToHash(`sha256:${digest}`)!)).toBe(digest);
    expect(hex(contentIdToHash(digest)!)).toBe(digest);
    expect(contentIdToHash('sha256:xyz')).toBeNull();
    // The search index's bare digits and the other answers' prefixed form meet in one form.
    expect(toContentId(digest)).toBe(`sha256:${digest}`);
    expect(toContentId(`sha256:${digest}`)).toBe(`sha256:${digest}`);
    expect(toContentId(digest.toUpperCase())).toBe(`sha256:${digest}`);
    const hash = createHash('sha256').update('x').digest();
    expect(applyClass(SpaceClass.App, hash)).toBe('05' + hash.subarray(0, 15).toString('hex'));
  });

  it('profile space id: class 02 over sha256("profile:v1:" + lower-case key), same for either case', async () => {
    const expected = '02' + createHash('sha256').update(`profile:v1:${KEY}`).digest().subarray(0, 15).toString('hex');
    expect(await getProfileSpaceId(KEY)).toBe(expected);
    expect(await getProfileSpaceId(KEY.toUpperCase())).toBe(expected);
  });

  it('app namespaces', () => {
    expect(parseAppNamespace('@wiki:Main Page')).toEqual({ appTag: 'wiki', displayName: 'Main Page' });
    expect(parseAppNamespace('plain name')).toBeNull();
    // An entry that does not carry the node's tag is told by its name.
    expect(isAppSpace({ name: '@wiki:Main' })).toBe(true);
    expect(isAppSpace({ name: 'General', app: null })).toBe(false);
  });

  it('records are byte-exact', () => {
    const output = createHash('sha256').update('out').digest();
    const claim = buildClaimRecord(OFFER, KEY, TS, output);
    expect(claim.length).toBe(88);
    expect(hex(claim)).toBe(Buffer.concat([Buffer.from(OFFER, 'hex'), Buffer.from(KEY, 'hex'), be64(TS), output]).toString('hex'));

    const offer = buildOfferRecord(KEY, 3, 'probationary', 30, 20, true, TS);
    const days = Buffer.alloc(4);
    days.writeUInt32BE(30);
    expect(offer.length).toBe(72);
    expect(hex(offer)).toBe(
      Buffer.concat([Buffer.from('korvalent-sponsor-offer:'), Buffer.from(KEY, 'hex'), Buffer.from([3, 1]), days, Buffer.from([20, 1]), be64(TS)]).toString('hex'),
    );
    expect(hex(buildCancelRecord(OFFER, TS))).toBe(OFFER + be64(TS).toString('hex'));
    expect(hex(buildDecisionRecord(KEY, TS))).toBe(KEY + be64(TS).toString('hex'));
    const list = buildListRecord(KEY, TS);
    expect(list.length).toBe(62);
    expect(hex(list)).toBe(Buffer.concat([Buffer.from('korvalent-list-offers:'), Buffer.from(KEY, 'hex'), be64(TS)]).toString('hex'));
  });

  it.each([
    ['a short offer id', () => buildClaimRecord('abcd', KEY, TS, new Uint8Array(32))],
    ['slots above 10', () => buildOfferRecord(KEY, 11, 'open', 30, 8, false, TS)],
    ['a minimum below 8 bits', () => buildOfferRecord(KEY, 1, 'open', 30, 7, false, TS)],
    ['expiry of 366 days', () => buildOfferRecord(KEY, 1, 'open', 366, 8, false, TS)],
    ['a fractional timestamp', () => buildDecisionRecord(KEY, 1.5)],
  ])('records refuse %s', (_what, build) => {
    expect(build).toThrow();
  });
});

describe('claim puzzle', () => {
  it('mines sha256(nonce space | nonce LE64) to the target in bits, reporting every 500 attempts', async () => {
    const nonceSpace = new Uint8Array(32).fill(7);
    const reports: number[] = [];
    const found = await mineClaimPow(12, { nonceSpace, onProgress: (n) => reports.push(n) });
    const input = Buffer.concat([Buffer.from(nonceSpace), Buffer.alloc(8)]);
    input.writeBigUInt64LE(BigInt(found.nonce), 32);
    expect(hex(claimPuzzleInput(nonceSpace, found.nonce))).toBe(input.toString('hex'));
    const digest = createHash('sha256').update(input).digest();
    expect(hex(found.output)).toBe(digest.toString('hex'));
    expect(leadingZeroBits(digest)).toBeGreaterThanOrEqual(12);
    // Every nonce below the winner failed, so the reports are the multiples of 500 below it.
    expect(reports).toEqual(Array.from({ length: Math.floor(found.nonce / 500) }, (_, i) => (i + 1) * 500));
  });

  it('targets, cancellation and exhaustion', async () => {
    expect(claimTarget(0)).toBe(1);
    expect(claimTarget(20)).toBe(20);
    expect(leadingZeroBits(Uint8Array.from([0x00, 0x0f]))).toBe(12);
    await expect(mineClaimPow(256, { isCancelled: () => true })).rejects.toThrow('Mining cancelled');
    await expect(mineClaimPow(256, { maxAttempts: 1_000 })).rejects.toThrow('PoW mining exhausted max attempts');
  });
});

describe('invite tokens', () => {
  const payload = { offer_id: OFFER, sponsor: KEY, net: 'testnet' };
  const json = (o: unknown) => Buffer.from(JSON.stringify(o)).toString('base64url');

  it('encodes base64url JSON in key order and round-trips, with or without "=" fill', () => {
    const token = encodeInviteToken(payload);
    expect(token).toBe(json({ v: 1, ...payload }));
    expect(token).not.toMatch(/[=+/]/);
    expect(decodeInviteToken(token)).toEqual({ v: 1, ...payload });
    expect(decodeInviteToken(Buffer.from(JSON.stringify({ v: 1, ...payload })).toString('base64'))).toEqual({ v: 1, ...payload });
  });

  it.each([
    ['!!!', 'Invalid invite code: not valid base64url'],
    [Buffer.from('not json').toString('base64url'), 'Invalid invite code: not valid JSON'],
    [json({ v: 1, offer_id: '', sponsor: KEY, net: 'testnet' }), 'Invalid invite code: missing fields'],
    [json([1]), 'Invalid invite code: missing fields'],
    [json({ v: 2, ...payload }), 'Unsupported invite version: 2'],
  ])('refuses %s', (token, message) => {
    expect(() => decodeInviteToken(token)).toThrow(message);
  });

  it('extracts the same token from a link, "#invite=" and the bare token', () => {
    const token = encodeInviteToken(payload);
    const url = buildInviteUrl(token, 'https://example.test/join');
    expect(url).toBe(`https://example.test/join#${token}`);
    for (const pasted of [url, `  #invite=${token} `, token, `korvalent://feed?x#invite=${encodeURIComponent(token)}`]) {
      expect(extractInviteToken(pasted)).toBe(token);
    }
    expect(extractInviteToken('   ')).toBeNull();
    expect(parseInviteInput(url)).toEqual({ v: 1, ...payload });
  });
});
