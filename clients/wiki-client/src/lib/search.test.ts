import type { SearchResponse, SearchResult } from 'korvalent-frontend';
import { describe, expect, it } from 'vitest';

import { encodeRevisionBody } from './content';
import { searchPages } from './search';

// Space ids by their class byte: 05 an app space, 01 a forum's, 04 a private one.
const spaceOf = (classByte: string, fill: string) => classByte + fill.repeat(15);
const NS = spaceOf('05', '11');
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
  it('keeps hits of app spaces only, listed or not, and never a forum thread of a space the list leaves out', () => {
    const elsewhere = (spaceId: string, id: string): SearchResult => {
      const hit = thread(id, `Page in ${spaceId}`, 'text');
      return { ...hit, data: { ...hit.data, spaceId } } as SearchResult;
    };
    const later = spaceOf('05', '33');
    const otherApp = spaceOf('05', '44');
    const hiddenForum = spaceOf('01', '55');
    const closed = spaceOf('04', '66');
    const results = [
      thread(PAGE, 'Waffles', 'text'),
      elsewhere(later, 'b'.repeat(64)),
      elsewhere(otherApp, 'c'.repeat(64)),
      elsewhere(hiddenForum, 'd'.repeat(64)),
      elsewhere(closed, 'e'.repeat(64)),
      { ...reply('f'.repeat(64), 'a forum reply'), data: { ...reply('f'.repeat(64), '').data, threadId: '9'.repeat(64), spaceId: hiddenForum } } as SearchResult,
    ];
    const pages = searchPages(answer(results), [{ id: NS, name: 'Recipes', pageCount: 1 }], [otherApp]);
    expect(pages.map((p) => [p.namespaceId, p.title])).toEqual([
      [NS, 'Waffles'],
      [later, `Page in ${later}`],
    ]);
  });
});
