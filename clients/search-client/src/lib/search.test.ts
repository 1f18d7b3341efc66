// The request a parsed query makes, and the public-content wrapper over the
// real stand-in node: app content (a wiki page) never shows, whether the
// space listing names its space, fails, or ends before it.
import { KorvalentRpc, type NodeCaller, type NodeCall } from 'korvalent-frontend';
import { startQn, type RunningNode } from 'korvalent-frontend/testing';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { parseQuery } from './query.ts';
import { buildSearchParams, forgetSpaceListings, searchPublic, toRequest, type SearchParams } from './search.ts';

const NOW_MS = Date.UTC(2025, 0, 15, 12, 0, 0);
const NOW_S = NOW_MS / 1000;
const EARLIER = 1_700_000_000;

describe('buildSearchParams', () => {
  const request = (text: string, extra: Partial<Parameters<typeof buildSearchParams>[1]> = {}, tab: Parameters<typeof buildSearchParams>[2] = 'all') =>
    toRequest(buildSearchParams(parseQuery(text, new Date(NOW_MS)), extra, tab, 'relevance', 0, NOW_MS));

  it.each<[string, string, Parameters<typeof buildSearchParams>[1], Parameters<typeof buildSearchParams>[2], Partial<ReturnType<typeof toRequest>>]>([
    ['a word, a phrase, an exclusion and an author', 'rust "memory safety" -java author:bob', {}, 'all', { query: 'rust "memory safety"', author: 'bob' }],
    ['the tab wins over a typed type', 'cats type:user', {}, 'threads', { query: 'cats', types: ['thread'] }],
    ['a typed type without a tab', 'cats type:reply', { types: ['space'] }, 'all', { types: ['reply'] }],
    ['the filters\' types last', 'cats', { types: ['space', 'user'] }, 'all', { types: ['space', 'user'] }],
    ['the time filter replaces a typed after date', 'x after:2020-01-01', { dateRange: 'week' }, 'all', { after_timestamp: NOW_S - 604_800 }],
    ['typed dates', 'x after:2024-06-01 before:7d', {}, 'all', { after_timestamp: Date.UTC(2024, 5, 1) / 1000, before_timestamp: NOW_S - 7 * 86_400 }],
    ['media and minimums', 'x has:media replies:>10 reactions:3', {}, 'all', { has_media: true, min_replies: 10, min_reactions: 3 }],
    ['a parsed space before the filters\' one', 'x space:sp1abc', { spaceId: 'sp1def', author: 'carol' }, 'all', { space_id: 'sp1abc', author: 'carol' }],
  ])('%s', (_, text, filters, tab, expected) => {
    const sent = request(text, filters, tab);
    expect(sent).toMatchObject({ sort_by: 'relevance', limit: 20, offset: 0, ...expected });
  });

  it.each(['after:60y', 'before:1960-01-01', 'after:1969-12-31 before:1900'])('a bound before 1970 (%s) bounds nothing and is not sent', (text) => {
    const sent = request(`x ${text}`);
    expect(sent).not.toHaveProperty('after_timestamp');
    expect(sent).not.toHaveProperty('before_timestamp');
  });

  it('sends no key without a value, nor what the node cannot apply (exclusions, "fewer than")', () => {
    const sent = request('cats -dogs replies:<5');
    expect(sent).toEqual({ query: 'cats', sort_by: 'relevance', limit: 20, offset: 0 });
    expect(Object.keys(sent)).not.toContain('excludeTerms');
  });
});

describe('searchPublic over the stand-in', () => {
  let qn: RunningNode;
  let rpc: KorvalentRpc;
  const base = (query: string): SearchParams => ({ query, sortBy: 'relevance', limit: 20, offset: 0 });

  beforeAll(async () => {
    qn = await startQn({
      fixture: {
        spaces: [{ name: 'Garden' }, { name: '@wiki:Tomato Notes' }],
        posts: [
          { ref: 'public', space: 'Garden', title: 'Tomato blight', body: 'brown spots on tomato leaves', created_at: EARLIER },
          { ref: 'spam', space: 'Garden', title: 'Cheap tomato seeds', body: 'buy now, spam offer', created_at: EARLIER },
          { ref: 'wiki', space: '@wiki:Tomato Notes', title: 'Tomato wiki page', body: 'tomato varieties', created_at: EARLIER },
          // The newest matches of all: a page and more of wiki pages before any public thread.
          ...Array.from({ length: 25 }, (_, i) => ({ space: '@wiki:Tomato Notes', title: `Tomato page ${i}`, body: 'tomato' })),
        ],
        replies: [{ ref: 'wikireply', parent: 'wiki', body: 'a tomato reply on the wiki page' }],
      },
    });
    rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
  }, 60_000);
  afterAll(async () => {
    await qn?.stop();
  });
  beforeEach(() => forgetSpaceListings(rpc));

  /** The real node, with its space listing answered by `listing` instead. */
  const withListing = (listing: () => Promise<unknown>): NodeCaller => {
    const call = ((method: string, params: never) =>
      method === 'list_spaces' ? listing() : rpc.call(method as 'search', params)) as NodeCall;
    return { call };
  };
  const titles = (page: Awaited<ReturnType<typeof searchPublic>>) =>
    page.results.map((r) => (r.type === 'thread' ? r.data.title : r.type === 'reply' ? r.data.body : r.type === 'space' ? `space ${r.data.name}` : r.type));

  it('the node itself answers with the app space\'s content', async () => {
    const raw = await rpc.call('search', { query: 'tomato', limit: 20 });
    expect(raw.results.some((r) => r.type === 'thread' && /^Tomato (wiki )?page/.test(r.data.title ?? ''))).toBe(true);
  });

  it.each<[string, () => NodeCaller]>([
    ['with the listing', () => rpc],
    ['when the listing fails', () => withListing(() => Promise.reject(new Error('HTTP 500: listing failed')))],
    ['when the space is past the listing\'s first page', () => withListing(() => Promise.resolve({ spaces: [], total: 501 }))],
  ])('keeps app content out %s', async (_, caller) => {
    const page = await searchPublic(caller(), base('tomato'));
    expect(titles(page).sort()).toEqual(['Cheap tomato seeds', 'Tomato blight']);
    expect(page.dropped).toBe(page.nodeCount - 2);
    expect(page.total).toBe(page.nodeTotal - page.dropped);
  });

  it('reads on past a page of app content, so a page holds the public matches behind it and the count agrees', async () => {
    const threads = { ...base('tomato'), types: ['thread' as const], sortBy: 'recent' as const };
    const page = await searchPublic(rpc, threads);
    expect(titles(page).sort()).toEqual(['Cheap tomato seeds', 'Tomato blight']);
    expect(page).toMatchObject({ total: 2, next: null });

    // A page full before the node's answer ends stops at its last result, and the next one goes on from there.
    const first = await searchPublic(rpc, { ...threads, limit: 1 });
    expect(first.results).toHaveLength(1);
    expect(first.next).toBe(first.nodeCount);
    const second = await searchPublic(rpc, { ...threads, limit: 1, offset: first.next! });
    expect([...titles(first), ...titles(second)].sort()).toEqual(['Cheap tomato seeds', 'Tomato blight']);
    expect(second.next).toBeNull();
  });

  it('applies the excluded terms and upper bounds the node is not sent', async () => {
    const page = await searchPublic(rpc, { ...base('tomato'), excludeTerms: ['SPAM'], types: ['thread'] });
    expect(titles(page)).toEqual(['Tomato blight']);
    const none = await searchPublic(rpc, { ...base('tomato'), maxReplies: -1, types: ['thread'] });
    expect(none.results).toEqual([]);
    expect(none.total).toBe(0);
  });

  it('lists the spaces once in 30 seconds', async () => {
    let listings = 0;
    let now = 1_000_000;
    const caller = withListing(() => {
      listings += 1;
      return rpc.call('list_spaces', { limit: 500, offset: 0 });
    });
    await searchPublic(caller, base('tomato'), () => now);
    now += 29_999;
    await searchPublic(caller, base('tomato'), () => now);
    expect(listings).toBe(1);
    now += 1;
    await searchPublic(caller, base('tomato'), () => now);
    expect(listings).toBe(2);
  });

  it.each(['', '"', '***', 'NEAR(a b)', 'a:b:c', '(((', `${'"x" OR '.repeat(100)}`, 'x'.repeat(1_000)])(
    'query text %j never brings an engine error',
    async (query) => {
      const page = await searchPublic(rpc, base(query));
      expect(Array.isArray(page.results)).toBe(true);
    },
  );
});
