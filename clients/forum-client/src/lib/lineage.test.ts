import { afterEach, describe, expect, it } from 'vitest';

import {
  DISMISSED_NOTICES_KEY,
  buildLineageView,
  communityFormedNotices,
  communityPath,
  isMethodNotFoundError,
  loadDismissedNotices,
  movedThreadPointers,
  type CommunitySummary,
  type LineageSpace,
  type SpaceTreeNode,
} from './lineage';

const HEX = (digit: string) => digit.repeat(64);

function community(id: string, formedAt: number, name = `c-${id}`): CommunitySummary {
  return {
    communityId: HEX(id),
    spaceId: `sp1${id}`,
    name,
    fullName: `parent/community-${id}`,
    formedAt,
    formationHeight: 1,
    foundingMemberCount: 3,
  };
}

function treeNode(spaceId: string, name: string, communityId: string | null, children: SpaceTreeNode[] = []): SpaceTreeNode {
  return { space_id: spaceId, name, community_id: communityId, formed_at: null, founding_member_count: null, children };
}

describe('isMethodNotFoundError', () => {
  it.each([
    [new Error('RPC Error -32601: Method not found'), true],
    [new Error('method NOT found'), true],
    [new Error('RPC Error -32602: Invalid params'), false],
    ['RPC Error -32601: Method not found', false],
    [null, false],
  ])('%s -> %s', (error, expected) => {
    expect(isMethodNotFoundError(error)).toBe(expected);
  });
});

it('builds the community path inside the parent space', () => {
  expect(communityPath('sp1parent', HEX('a'))).toBe(`/spaces/sp1parent/community/${HEX('a')}`);
});

describe('buildLineageView', () => {
  const spaces: LineageSpace[] = [
    { id: 'sp1b', name: 'beta', postCount: 4, communities: [community('1', 100), community('2', 200)] },
    { id: 'sp1a', name: 'Alpha', postCount: 7 },
  ];

  it('without a tree builds one level from the flat list, sorted by name', () => {
    const view = buildLineageView(spaces, []);
    expect(view.roots.map((root) => root.spaceId)).toEqual(['sp1a', 'sp1b']);
    const beta = view.roots[1]!;
    expect(beta.postCount).toBe(4);
    expect(beta.children.map((child) => [child.name, child.parentSpaceId, child.communityId])).toEqual([
      ['parent/community-1', 'sp1b', HEX('1')],
      ['parent/community-2', 'sp1b', HEX('2')],
    ]);
    expect(view.lineageAvailable).toBe(true);
    expect(view.recentlyFormed.map((entry) => [entry.formedAt, entry.parentName])).toEqual([
      [200, 'beta'],
      [100, 'beta'],
    ]);
  });

  it('keeps only tree roots that the flat list holds and adds tree-only communities', () => {
    const tree = [
      treeNode('sp1app', 'app space', null),
      treeNode('sp1a', 'Alpha', null, [
        { ...treeNode('sp1c', 'alpha/community-c', HEX('c')), formed_at: 150 },
        treeNode('sp1d', 'alpha/community-d', HEX('d')),
      ]),
    ];
    const view = buildLineageView([{ id: 'sp1a', name: 'Alpha', postCount: 7 }], tree);
    expect(view.roots).toHaveLength(1);
    const [alpha] = view.roots;
    expect(alpha!.postCount).toBe(7);
    expect(alpha!.children.map((child) => [child.spaceId, child.parentSpaceId, child.postCount])).toEqual([
      ['sp1c', 'sp1a', undefined],
      ['sp1d', 'sp1a', undefined],
    ]);
    expect(view.lineageAvailable).toBe(true);
    // A community without a formation time sorts as 0.
    expect(view.recentlyFormed.map((entry) => [entry.communityId, entry.formedAt, entry.parentName, entry.fullName])).toEqual([
      [HEX('c'), 150, 'Alpha', 'alpha/community-c'],
      [HEX('d'), 0, 'Alpha', 'alpha/community-d'],
    ]);
  });

  it('does not list a community twice when the flat list and the tree both give it', () => {
    const tree = [treeNode('sp1b', 'beta', null, [treeNode('sp1x', 'beta/community-1', HEX('1'))])];
    const view = buildLineageView([spaces[0]!], tree);
    expect(view.recentlyFormed.map((entry) => entry.communityId)).toEqual([HEX('2'), HEX('1')]);
  });

  it('without any community is not available', () => {
    expect(buildLineageView([{ id: 'sp1a', name: 'Alpha' }], []).lineageAvailable).toBe(false);
  });
});

it('finds a moved thread with and without its sha256: prefix', () => {
  const pointers = movedThreadPointers('sp1parent', [
    {
      community_id: HEX('a'),
      space_id: 'sp1a',
      name: 'a',
      full_name: 'parent/community-a',
      formed_at: 1,
      formation_height: 1,
      founding_member_count: 3,
      moved_threads: [`sha256:${HEX('1')}`, HEX('2')],
    },
  ]);
  const expected = { communityId: HEX('a'), parentSpaceId: 'sp1parent', communityName: 'parent/community-a' };
  expect(pointers.get(`sha256:${HEX('1')}`)).toEqual(expected);
  expect(pointers.get(HEX('1'))).toEqual(expected);
  expect(pointers.get(HEX('2'))).toEqual(expected);
  expect(pointers.get(`sha256:${HEX('2')}`)).toBeUndefined();
});

describe('communityFormedNotices', () => {
  const context = { parent_space_id: 'sp1parent', community_id: HEX('a'), auto_name: 'community-a', founding_member_count: 4 };
  it.each([
    ['an unread notice', { id: HEX('1').slice(0, 32), notification_type: 'community_formed', context }, true],
    ['an absent read flag', { id: 'n2', notification_type: 'community_formed', read: undefined, context }, true],
    ['a read notice', { id: 'n3', notification_type: 'community_formed', read: true, context }, false],
    ['another type', { id: 'n4', notification_type: 'mention', context }, false],
    ['no id', { notification_type: 'community_formed', context }, false],
    ['no parent', { id: 'n5', notification_type: 'community_formed', context: { community_id: HEX('a') } }, false],
    ['no community', { id: 'n6', notification_type: 'community_formed', context: { parent_space_id: 'sp1p' } }, false],
  ])('%s', (_label, info, kept) => {
    expect(communityFormedNotices({ notifications: [info] })).toHaveLength(kept ? 1 : 0);
  });

  it('reads the context into the notice', () => {
    const [notice] = communityFormedNotices({
      notifications: [{ id: 'n1', notification_type: 'community_formed', message: 'formed', created_at_ms: 5, context }],
    });
    expect(notice).toEqual({
      id: 'n1',
      message: 'formed',
      createdAtMs: 5,
      read: false,
      parentSpaceId: 'sp1parent',
      communityId: HEX('a'),
      autoName: 'community-a',
      foundingMemberCount: 4,
    });
  });
});

describe('dismissed notices', () => {
  afterEach(() => localStorage.clear());
  it.each([
    ['["a","b"]', ['a', 'b']],
    ['not json', []],
    ['{"a":1}', []],
    ['["a",3]', ['a']],
  ])('%s reads as %j', (stored, ids) => {
    localStorage.setItem(DISMISSED_NOTICES_KEY, stored);
    expect([...loadDismissedNotices()]).toEqual(ids);
  });
});
