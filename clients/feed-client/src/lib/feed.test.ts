import { describe, expect, it } from 'vitest';

import { dedupeAndSort, filterBySearch, gatherFeed, type FeedCursor, type FeedItem, type FeedSortOrder } from './feed';
import { feedCalls, type FeedCaller } from './nodeCalls';
import type { FeedSource } from './preferences';

const id = (n: number) => 'sha256:' + n.toString(16).padStart(64, '0');
const item = (n: number, createdAt: number, extra: Partial<FeedItem> = {}): FeedItem => ({
  id: id(n),
  type: 'post',
  spaceId: 'sp1x',
  authorId: 'ab',
  body: `body ${n}`,
  createdAt,
  engagementCount: 0,
  replyCount: 0,
  decayState: 'active',
  source: 'space',
  sourceId: 'sp1x',
  ...extra,
});

/** Every page from the first to the last, as load more walks them. */
function walk(items: FeedItem[], order: FeedSortOrder): string[][] {
  const pages: string[][] = [];
  let cursor: FeedCursor | null = null;
  for (;;) {
    const page = dedupeAndSort(items, order, cursor);
    pages.push(page.items.map((i) => i.id));
    if (!page.hasMore) {
      expect(page.cursor).toBeNull();
      return pages;
    }
    cursor = page.cursor;
  }
}

const range = (count: number, make: (n: number) => FeedItem) => Array.from({ length: count }, (_, n) => make(n));

describe('dedupeAndSort and the cursor', () => {
  it.each([
    ['20 items: one page', range(20, (n) => item(n, 1_000_000 + n)), 'recent', [20]],
    ['21 items: a page of 20, then the 21st', range(21, (n) => item(n, 1_000_000 + n)), 'recent', [20, 1]],
    ['equal times across the page boundary', range(25, (n) => item(n, n < 15 ? 2_000_000 : 1_000_000)), 'recent', [20, 5]],
    ['hot with load more', range(30, (n) => item(n, 1_000_000 * n, { engagementCount: n % 7 })), 'hot', [20, 10]],
  ] as const)('%s', (_, items, order, sizes) => {
    const pages = walk([...items], order);
    expect(pages.map((p) => p.length)).toEqual(sizes);
    const all = pages.flat();
    // Nothing skipped, nothing repeated.
    expect(new Set(all).size).toBe(items.length);
  });

  it('orders equal times by id and ranks an older, more engaged post above newer ones in hot', () => {
    const items = [item(3, 5_000), item(1, 5_000), item(2, 5_000), item(9, 1_000, { engagementCount: 2 })];
    expect(dedupeAndSort(items, 'recent').items.map((i) => i.id)).toEqual([id(1), id(2), id(3), id(9)]);
    expect(dedupeAndSort(items, 'hot').items.map((i) => i.id)).toEqual([id(9), id(1), id(2), id(3)]);
  });

  it('keeps the first copy of an id and drops items with neither body nor title, but not one whose text is still to come', () => {
    const items = [
      item(1, 10, { spaceName: 'Gardening' }),
      item(1, 10, { source: 'user', sourceId: 'ab' }),
      item(2, 9, { body: '', title: '' }),
      item(3, 8, { body: '', title: 'Only a title' }),
      item(4, 7, { body: '', bodyMissing: true }),
    ];
    const page = dedupeAndSort(items, 'recent');
    expect(page.items.map((i) => [i.id, i.source, i.spaceName])).toEqual([
      [id(1), 'space', 'Gardening'],
      [id(3), 'space', undefined],
      [id(4), 'space', undefined],
    ]);
  });

  it('gives an empty page for a hot cursor whose item is gone', () => {
    const items = range(25, (n) => item(n, n));
    expect(dedupeAndSort(items, 'hot', { timestamp: 0, lastId: id(999) }).items).toEqual([]);
  });

  it('searches title, body and space name for every term', () => {
    const items = [item(1, 1, { title: 'Tomatoes', spaceName: 'Gardening' }), item(2, 2, { body: 'Sourdough bread' })];
    expect(filterBySearch(items, '  TOMATOES   garden ').map((i) => i.id)).toEqual([id(1)]);
    expect(filterBySearch(items, '   ')).toHaveLength(2);
    expect(filterBySearch(items, 'bread tomatoes')).toEqual([]);
  });
});

describe('gathering the sources', () => {
  const quiet = { info: () => {}, error: () => {} };
  const followed = (type: FeedSource['type'], id: string, displayName?: string): FeedSource => ({
    type,
    id,
    displayName,
    addedAt: 1,
    muted: false,
    notifications: true,
  });

  it('names every failure in source order whichever answer comes first', async () => {
    // The first source's answer arrives last, as the node's answers may on parallel requests.
    let failFirst!: () => void;
    const firstFails = new Promise<never>((_, reject) => (failFirst = () => reject(new Error('Space not found'))));
    const rpc: FeedCaller = {
      call: ((method: string, params: Record<string, unknown>) => {
        if (method === 'list_space_content' && params.space_id === 'sp1first') return firstFails;
        return Promise.reject(new Error(method === 'get_user_posts' ? 'User unknown' : 'Space gone'));
      }) as FeedCaller['call'],
    };
    const gathering = gatherFeed(
      feedCalls(rpc),
      { spaces: [followed('space', 'sp1first', 'First'), followed('space', 'sp1second')], users: [followed('user', 'ab')] },
      quiet,
    );
    await new Promise((r) => setTimeout(r, 10));
    failFirst();
    await expect(gathering).rejects.toThrow('Space First: Space not found; Space sp1second: Space gone; User ab: User unknown');
  });
});
