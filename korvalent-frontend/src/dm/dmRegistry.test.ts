// The local list of conversations after the node's list: statuses, space
// ids and unread counts, and keys matched whatever their case.
import { describe, expect, it } from 'vitest';

import type { DmConversationInfo } from '../types/node';
import { dmView, markDmRead, mergeDmConversations, removeDmEntry, upsertDm, type DmEntry } from './dmRegistry';

const K1 = 'a'.repeat(64);
const K2 = 'b'.repeat(64);
const SPACE = '05' + 'cd'.repeat(15);
const conv = (c: Partial<DmConversationInfo>): DmConversationInfo => ({ other: K1, direction: 'received', status: 'pending', space_id: null, created_at: 1_700_000_000, ...c });
const entry = (e: Partial<DmEntry>): DmEntry => ({ otherPk: K1, spaceId: '', status: 'pending_sent', createdAt: 5, unreadCount: 0, ...e });

describe('merging the node\u2019s conversations', () => {
  it.each([
    ['a new received request counts one unread', [], conv({}), [{ otherPk: K1, status: 'pending_received', unreadCount: 1, createdAt: 1_700_000_000_000, spaceId: '' }]],
    ['an accepted one turns active and takes the space id', [entry({})], conv({ status: 'accepted', direction: 'sent', space_id: SPACE }), [{ otherPk: K1, status: 'active', spaceId: SPACE, createdAt: 5 }]],
    ['a declined one leaves, also when stored in upper case', [entry({ otherPk: K1.toUpperCase() }), entry({ otherPk: K2 })], conv({ status: 'declined' }), [{ otherPk: K2 }]],
    ['an unchanged one stays as it is', [entry({ status: 'pending_received', unreadCount: 0 })], conv({}), [{ status: 'pending_received', unreadCount: 0 }]],
  ] as const)('%s', (_, before, c, after) => {
    const merged = mergeDmConversations(before as readonly DmEntry[], [c], 9);
    expect(merged.entries).toMatchObject(after);
    expect(merged.entries).toHaveLength(after.length);
  });

  it('says when nothing changed, and keeps entries the node no longer lists', () => {
    const kept = [entry({ status: 'active', spaceId: SPACE }), entry({ otherPk: K2 })];
    expect(mergeDmConversations(kept, [conv({ status: 'accepted', space_id: SPACE })])).toEqual({ entries: kept, changed: false });
  });
});

describe('registry operations', () => {
  it('match keys in lower case and count unread over all entries', () => {
    let list = upsertDm([], { otherPk: K1.toUpperCase(), status: 'pending_received', unreadCount: 1 });
    list = upsertDm(list, { otherPk: K1, spaceId: SPACE, status: 'active', lastActivity: 10 });
    list = upsertDm(list, { otherPk: K2, status: 'pending_received', unreadCount: 1, createdAt: 1 });
    expect(list).toHaveLength(2);
    expect(dmView(list)).toMatchObject({ totalUnread: 2, activeDms: [{ spaceId: SPACE }], pendingReceived: [{ otherPk: K2 }] });
    expect(dmView(markDmRead(list, SPACE.toUpperCase())).totalUnread).toBe(1);
    expect(removeDmEntry(list, K2.toUpperCase())).toHaveLength(1);
  });
});
