// Active authors and conversation rows from fixtures shaped as the node
// answers: authors in both id forms, spaces whose names are sealed.
import { encodeSpaceId, getDMSpaceId, truncateKey } from 'korvalent-frontend';
import { initWasmForNode } from 'korvalent-frontend/testing';
import { describe, expect, it } from 'vitest';

import { ageText, conversationRows, gatherAuthors } from './social';

const HOUR_MS = 3_600_000;
const now = Date.now();
const item = (author_id: string, agoMs: number, display_name?: string) => ({ author_id, created_at: now - agoMs, display_name });

describe('active authors', () => {
  it('counts items and spaces per author, newest first among equals, and never lists the own identity in either id form', async () => {
    const { ownHex, ownAddress } = await ownIdentity();
    const perSpace = [
      { spaceId: 'sp1a', items: [item('ab'.repeat(32), 3 * HOUR_MS), item('cd'.repeat(32), 2 * HOUR_MS, 'Cleo'), item(ownAddress, 0)] },
      { spaceId: 'sp1b', items: [item('ab'.repeat(32), HOUR_MS), item('AB'.repeat(32), 5 * HOUR_MS), item(ownHex, 0), item('', 0)] },
      { spaceId: 'sp1c', items: [item('cd'.repeat(32), 2 * HOUR_MS), item('ef'.repeat(32), 10 * HOUR_MS)] },
    ];
    for (const exclude of [ownAddress, ownHex, ownHex.toUpperCase()]) {
      const authors = gatherAuthors(perSpace, exclude);
      expect(authors.map((a) => [a.userPk.slice(0, 4), a.postCount, a.spaceCount, a.displayName])).toEqual([
        ['abab', 3, 2, undefined],
        ['cdcd', 2, 2, 'Cleo'],
        ['efef', 1, 1, undefined],
      ]);
      expect(ageText(Math.floor((now - authors[0]!.lastActive * 1000) / 1000))).toBe('1h ago');
    }
  });

  it('keeps thirty authors', () => {
    const many = Array.from({ length: 40 }, (_, i) => item(i.toString(16).padStart(2, '0').repeat(32), i * 1000));
    expect(gatherAuthors([{ spaceId: 'sp1a', items: many }])).toHaveLength(30);
  });

  it('words ages up to weeks', () => {
    const table: Array<[number, string]> = [
      [59, 'just now'],
      [60, '1m ago'],
      [3_599, '59m ago'],
      [3_600, '1h ago'],
      [86_400, '1d ago'],
      [604_799, '6d ago'],
      [604_800, '1w ago'],
      [90 * 86_400, '12w ago'],
    ];
    for (const [s, text] of table) expect(ageText(s), String(s)).toBe(text);
  });
});

describe('conversation rows', () => {
  it('name rows by the key store or a shortened id, never by the sealed name, and keep only two-party spaces', () => {
    const a = 'aa'.repeat(32);
    const b = 'bb'.repeat(32);
    const dm = getDMSpaceId(a, b);
    const pair = '04' + '11'.repeat(15);
    const group = '04' + '22'.repeat(15);
    const marked = '04' + '33'.repeat(15);
    const rows = conversationRows(
      [
        { spaceId: pair, memberCount: 2, joinedAt: 100, encryptedName: 'c2VhbGVkIG5hbWU=' },
        { spaceId: group, memberCount: 3, joinedAt: 100, encryptedName: 'Z3JvdXA=' },
        { spaceId: marked, memberCount: 3, joinedAt: 100, encryptedName: 'x <> y' },
      ],
      [
        { spaceId: encodeSpaceId(hexBytes(pair)), spaceName: 'aaaaaa...aaaa <> cccccc...cccc', joinedAt: 5_000 },
        { spaceId: dm, spaceName: 'aaaaaa...aaaa <> bbbbbb...bbbb', joinedAt: 7_000 },
        { spaceId: '04' + '44'.repeat(15), spaceName: 'A private group', joinedAt: 9_000 },
      ],
    );
    expect(rows.map((r) => [r.spaceId, r.label, r.memberCount, r.joinedAt])).toEqual([
      [pair, 'aaaaaa...aaaa <> cccccc...cccc', 2, 100],
      [marked, `Space ${truncateKey(marked)}`, 3, 100],
      [dm, 'aaaaaa...aaaa <> bbbbbb...bbbb', 2, 7],
    ]);
    expect(rows.some((r) => r.label.includes('c2VhbGVk') || r.label.includes('<> y'))).toBe(false);
  });
});

function hexBytes(hex: string): Uint8Array {
  return Uint8Array.from(hex.match(/../g)!.map((h) => Number.parseInt(h, 16)));
}

async function ownIdentity() {
  const wasm = await initWasmForNode();
  const kp = new wasm.WasmKeypair();
  const key = kp.publicKey();
  const ownHex = Array.from(key, (b) => b.toString(16).padStart(2, '0')).join('');
  const ownAddress = kp.address();
  kp.free();
  return { ownHex, ownAddress };
}
