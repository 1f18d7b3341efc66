import { describe, expect, it, vi } from 'vitest';

import type { ContentResult, RpcReplyInfo } from '../types/node';

import { buildReplyTree, contentToThread, missingReplyBodies, spaceFromSummary, type Reply } from './records';
import { CLIENT_PROFILES } from '../testing/clientProfiles';

const item = (fields: Partial<ContentResult>): ContentResult => ({
  content_id: 'sha256:a',
  content_type: 'Post',
  author_id: 'ab',
  space_id: 'sp1x',
  parent_id: null,
  created_at: 1_700_000_000_999,
  last_engagement: 1_700_000_100_500,
  title: null,
  body: 'First line\nmore',
  engagement_count: 0,
  ...fields,
});

describe('content to thread', () => {
  const gone = new Set(['sha256:a']);
  it.each([
    ['the node title', { title: 'Hi' }, undefined, 'Hi', 'First line\nmore'],
    ['the first line, trimmed', { body: '  Hello there  \nrest' }, undefined, 'Hello there', '  Hello there  \nrest'],
    ['the first line cut to 80', { body: 'x'.repeat(90) }, undefined, 'x'.repeat(80), 'x'.repeat(90)],
    ['Untitled for an empty first line', { body: '\nrest' }, undefined, 'Untitled', '\nrest'],
    ['loading while the body is missing', { body: null }, undefined, '(Loading from network...)', ''],
    ['unavailable after the deadline', { body: null }, gone, '(Content unavailable)', '[Content unavailable - not found on network]'],
    ['the node title kept when unavailable', { body: null, title: 'T' }, gone, 'T', '[Content unavailable - not found on network]'],
    ['a present body never marked unavailable', { body: 'B' }, gone, 'B', 'B'],
  ] as const)('%s', (_, fields, unavailable, title, content) => {
    const thread = contentToThread(item(fields as Partial<ContentResult>), unavailable);
    expect([thread.title, thread.content]).toEqual([title, content]);
  });

  it('gives whole seconds, the current time for a missing one, and the media refs renamed', () => {
    vi.useFakeTimers({ now: 1_800_000_000_400 });
    try {
      expect(contentToThread(item({})).createdAt).toBe(1_700_000_000);
      expect(contentToThread(item({})).lastEngagement).toBe(1_700_000_100);
      const undated = contentToThread(item({ created_at: 0, last_engagement: 0 }));
      expect([undated.createdAt, undated.lastEngagement]).toEqual([1_800_000_000, 1_800_000_000]);
    } finally {
      vi.useRealTimers();
    }
    const thread = contentToThread(
      item({ reply_count: 3, display_name: 'Ada', media_refs: [{ media_hash: 'h', media_type: 'encrypted:image/jpeg', size_bytes: 9 }] }),
    );
    expect(thread).toMatchObject({ replyCount: 3, displayName: 'Ada', mediaRefs: [{ mediaHash: 'h', mediaType: 'encrypted:image/jpeg', sizeBytes: 9 }] });
    expect(contentToThread(item({ display_name: null })).replyCount).toBe(0);
    expect('displayName' in contentToThread(item({ display_name: null }))).toBe(false);
  });
});

describe('spaces', () => {
  it('describes the post count and turns children into communities of this space', () => {
    expect(spaceFromSummary({ space_id: 'sp1a', name: 'A', post_count: 1, last_activity: null }).description).toBe('1 post');
    const space = spaceFromSummary({
      space_id: 'sp1b',
      name: 'B',
      post_count: 7,
      last_activity: null,
      children: [{ space_id: 'sp1c', name: 'c', community_id: 'f'.repeat(64), full_name: 'B/c', formed_at: 5, formation_height: 2, founding_member_count: 3 }],
    });
    expect(space).toMatchObject({ description: '7 posts', postCount: 7, activePostCount: 7 });
    expect(space.communities).toEqual([
      { communityId: 'f'.repeat(64), spaceId: 'sp1c', parentSpaceId: 'sp1b', name: 'c', fullName: 'B/c', formedAt: 5, formationHeight: 2, foundingMemberCount: 3 },
    ]);
  });
});

const T = 'sha256:thread';
const reply = (id: string, parent: string, seconds: number, body = id): RpcReplyInfo => ({
  content_id: id,
  author_id: 'ab',
  body,
  parent_id: parent,
  created_at: seconds * 1000,
  last_engagement: 0,
  depth: 0,
  child_count: 0,
});
const shape = (level: Reply[]): unknown => level.map((r) => (r.children.length ? [r.id, shape(r.children)] : r.id));

describe('reply tree', () => {
  it.each([
    ['nests children under parents, oldest first', [reply('b', T, 2), reply('a', T, 1), reply('a2', 'a', 4), reply('a1', 'a', 3)], ['a', ['a1', 'a2']], 'b'],
    ['keeps the node order for equal times', [reply('y', T, 5), reply('x', T, 5)], 'y', 'x'],
    ['puts a reply whose parent is not listed at the top', [reply('a', T, 1), reply('orphan', 'sha256:gone', 0)], 'orphan', 'a'],
  ])('%s', (_, entries, ...expected) => {
    expect(shape(buildReplyTree(T, entries))).toEqual(expected);
  });

  it('marks empty bodies as loading until they are unavailable', () => {
    const [loading, gone, shown] = buildReplyTree(T, [reply('l', T, 1, ''), reply('g', T, 2, ''), reply('s', T, 3)], new Set(['g', 's']));
    expect([loading!.bodyLoading, loading!.content, loading!.parentId]).toEqual([true, '', null]);
    expect([gone!.bodyLoading, gone!.content]).toEqual([false, '[Content unavailable - not found on network]']);
    expect([shown!.bodyLoading, shown!.content, shown!.childCount]).toEqual([false, 's', 0]);
  });

  it('orders missing bodies shallowest first and survives a looping parent chain', () => {
    const entries = [reply('deep', 'mid', 1, ''), reply('mid', 'top', 1, ''), reply('top', T, 1, ''), reply('orphan', 'x', 1, ''), reply('full', T, 1)];
    expect(missingReplyBodies(T, entries)).toEqual(['top', 'orphan', 'mid', 'deep']);
    expect(missingReplyBodies(T, [reply('p', 'q', 1, ''), reply('q', 'p', 1, '')])).toEqual(['p', 'q']);
  });
});

describe("the feed's record forms", () => {
  const forms = CLIENT_PROFILES.feed.contentReads!.forms;
  it('reads the sp1 space id, the decay state and the pool flag, and no communities', () => {
    expect(contentToThread(item({ space_id: 'ab12', space_id_bech32: 'sp1q' }), new Set(), forms)).toMatchObject({
      spaceId: 'sp1q',
      decayState: 'active',
      pending: false,
    });
    expect(contentToThread(item({ space_id: 'ab12', decay_state: 'stale', pending: true }), new Set(), forms)).toMatchObject({
      spaceId: 'ab12',
      decayState: 'stale',
      pending: true,
    });
    const space = spaceFromSummary(
      { space_id: 'sp1a', name: 'A', post_count: 1, last_activity: null, class: 'social', children: [{ space_id: 'sp1c' }] },
      forms,
    );
    expect(space).toEqual({ id: 'sp1a', name: 'A', description: '1 post', postCount: 1, activePostCount: 1, lastActivity: 0 });
  });
});
