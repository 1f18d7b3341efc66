import { createHash } from 'node:crypto';

import { describe, expect, it } from 'vitest';

import { ActionType, createChallengeWithRawHash, serializeChallenge } from '../pow/actionPow';
import { bytesToHex } from '../shared/encoding';
import { leadingZeroBits } from '../ids/identifiers';
import {
  buildContentRecord,
  buildSpamAttestationRecord,
  counterAttestationText,
  engagementText,
  isPrivateCiphertext,
  mineSpamPow,
  postContent,
  reasonCode,
  spamPuzzleInput,
} from './signedActions';

const sha = (bytes: Uint8Array | string) => new Uint8Array(createHash('sha256').update(bytes).digest());

describe('content signature record', () => {
  it('hashes title, two line feeds and body for a post, and the body alone for a reply', () => {
    expect(Buffer.from(postContent('T', 'B'))).toEqual(Buffer.from([0x54, 0x0a, 0x0a, 0x42]));
    const record = buildContentRecord(sha(postContent('T', 'B')), 0x0102030405, false);
    expect(record.length).toBe(41);
    expect(bytesToHex(record.subarray(0, 32))).toBe(bytesToHex(sha('T\n\nB')));
    expect(bytesToHex(buildContentRecord(sha('B'), 1, true).subarray(0, 32))).toBe(bytesToHex(sha('B')));
  });

  it('puts the seconds little-endian where the challenge has them big-endian', () => {
    const seconds = 1_765_000_123;
    const record = buildContentRecord(new Uint8Array(32), seconds, true);
    const challenge = serializeChallenge({
      ...createChallengeWithRawHash(ActionType.Post, new Uint8Array(32), new Uint8Array(32), 10),
      timestamp: seconds,
    });
    expect([...record.subarray(32, 40)]).toEqual([...challenge.subarray(65, 73)].reverse());
    expect(new DataView(record.buffer).getBigUint64(32, true)).toBe(BigInt(seconds));
    expect(record[40]).toBe(1);
    expect(() => buildContentRecord(new Uint8Array(31), seconds, false)).toThrow('Content hash must be 32 bytes');
  });

  it.each([
    ['[PRIVATE:v1:abc]', true, true],
    ['\n\n[PRIVATE:v1:abc]', false, true],
    ['title\n\n[PRIVATE:v1:abc]', false, true],
    ['hello [PRIVATE:v1:abc]', false, false],
    ['[ENCRYPTED:v1:abc]', false, false],
  ])('private flag of %j: forum and chat %s, feed %s', (body, prefixRule, feedRule) => {
    expect(isPrivateCiphertext(body, 'prefix')).toBe(prefixRule);
    expect(isPrivateCiphertext(body, 'after-title-separator')).toBe(feedRule);
  });
});

describe('signed texts', () => {
  it.each([
    ['sha256:' + 'ab'.repeat(32), 7, 1700000000, undefined, `engage:sha256:${'ab'.repeat(32)}:7:1700000000`],
    ['ab'.repeat(32), 7, 1700000000, 0, `engage:${'ab'.repeat(32)}:7:1700000000`],
    ['sha256:x', 0, 5, 8, 'engage:sha256:x:0:5:8'],
  ])('engagement of %s, nonce %i, time %i, reaction %s', (id, nonce, ts, reaction, text) => {
    expect(engagementText(id, nonce, ts, reaction)).toBe(text);
  });

  it('counter-attestation text keeps the id as the caller holds it', () => {
    expect(counterAttestationText('sha256:ff', 3, 9)).toBe('counter:sha256:ff:3:9');
  });
});

describe('spam attestation', () => {
  it.each([
    ['advertising', 1],
    ['Repetitive', 2],
    ['OFF_TOPIC', 3],
    ['harassment', 4],
    ['illegal_content', 5],
    ['spam', 0],
    ['constructor', 0],
  ])('reason %s has code %i', (name, code) => expect(reasonCode(name)).toBe(code));

  it('lays out the 57-byte record and the 81-byte puzzle input', () => {
    const hash = new Uint8Array(32).fill(0xaa);
    const record = buildSpamAttestationRecord(hash, 4, 0x0a0b);
    expect(record.length).toBe(57);
    expect(Buffer.from(record.subarray(0, 16)).toString('ascii')).toBe('SPAM_ATTESTATION');
    expect(bytesToHex(record.subarray(16, 49))).toBe('aa'.repeat(32) + '04');
    expect(bytesToHex(record.subarray(49))).toBe('0b0a000000000000');
    const input = spamPuzzleInput(hash, new Uint8Array(32).fill(0xbb), 2, 0x0a0b, 0x0102);
    expect(input.length).toBe(81);
    expect(bytesToHex(input.subarray(64))).toBe('02' + '0b0a000000000000' + '0201000000000000');
  });

  it('mines the first nonce whose SHA-256 has 12 leading zero bits, reporting every 256 attempts', async () => {
    const hash = sha('content');
    const attester = sha('attester');
    const reports: number[] = [];
    const found = await mineSpamPow(hash, attester, 1, 1_700_000_000, (n) => reports.push(n));
    expect(leadingZeroBits(found.hash)).toBeGreaterThanOrEqual(12);
    expect(bytesToHex(found.hash)).toBe(bytesToHex(sha(spamPuzzleInput(hash, attester, 1, 1_700_000_000, found.nonce))));
    for (let n = 0; n < found.nonce; n += 97) {
      expect(leadingZeroBits(sha(spamPuzzleInput(hash, attester, 1, 1_700_000_000, n)))).toBeLessThan(12);
    }
    expect(reports).toEqual(Array.from({ length: Math.floor(found.nonce / 256) }, (_, i) => (i + 1) * 256));
  });
});
