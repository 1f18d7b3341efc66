import type { SearchResponse, SearchResult } from 'korvalent-frontend';
import { describe, expect, it } from 'vitest';

import { encodeRevisionBody } from './content';
import { searchPages } from './search';

const NS = 'sp1wiki';
const PAGE = 'a'.repeat(64);
const highlights = {};
const thread = (contentId: string, title: string, body: string): SearchResult => ({
  id: contentId,
  score: 1,
  highlights,
  type: 'thread',
  data: { contentId, spaceId: NS, title, body, authorId: 'ab'.repeat(32), authorName: 'Ada', createdAt: 100, lastEngagement: 200, replyCount: 0, reactionCount: 0, hasMedia: false },
});
const reply = (contentId: string, body: string): SearchResult => ({
  id: contentId,
  score: 1,
  highlights,
  type: 'reply',
  data: { contentId, threadId: PAGE, threadTitle: 'Waffles', spaceId: NS, body, authorId: 'cd'.repeat(32), createdAt: 300, reactionCount: 0 },
});
const answer = (results: SearchResult[]): SearchResponse => ({ results, total: results.length, took_ms: 1 });

describe('search results', () => {
  it.each([
    ['a revision found first shows its text, not its header', [reply('b'.repeat(64), encodeRevisionBody('Rest the batter.', 'Rest')), thread(PAGE, 'Waffles', 'Waffles\n\nMix the batter.')], 'Rest the batter.'],
    ['the page found first shows its text without its title', [thread(PAGE, 'Waffles', 'Waffles\n\nMix the batter.'), reply('b'.repeat(64), encodeRevisionBody('Rest the batter.', 'Rest'))], 'Mix the batter.'],
    ['a comment shows as it was written', [reply('c'.repeat(64), 'Needs more batter')], 'Needs more batter'],
  ])('one result per page: %s', (_name, results, content) => {
    const pages = searchPages(answer(results), [{ id: NS, name: 'Recipes', pageCount: 1 }]);
    expect(pages.map((p) => [p.id, p.title, p.content])).toEqual([[`sha256:${PAGE}`, 'Waffles', content]]);
  });
});

describe('hits beyond the namespace list', () => {
  it('keeps a hit of a space not listed yet, drops one of a listed space of another kind', () => {
    const elsewhere = (spaceId: string, id: string): SearchResult => {
      const hit = thread(id, `Page in ${spaceId}`, 'text');
      return { ...hit, data: { ...hit.data, spaceId } } as SearchResult;
    };
    const results = [thread(PAGE, 'Waffles', 'text'), elsewhere('sp1later', 'b'.repeat(64)), elsewhere('sp1forum', 'c'.repeat(64))];
    const pages = searchPages(answer(results), [{ id: NS, name: 'Recipes', pageCount: 1 }], ['sp1forum']);
    expect(pages.map((p) => [p.namespaceId, p.title])).toEqual([
      [NS, 'Waffles'],
      ['sp1later', 'Page in sp1later'],
    ]);
  });
});
