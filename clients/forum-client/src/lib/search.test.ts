// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { readSearchAnswer, searchAge, searchCard, type SearchHit } from './search';

const HEX = (digit: string) => digit.repeat(64);
const SPACE = 'sp1q8ptevgk4yguyp9hurk0tcyq0yfym4jv';
const NOW_MS = 1_800_000_000_000;
const SPACES = [{ id: SPACE, name: 'Gardening' }];
const card = (hit: SearchHit) => searchCard(hit, 0, SPACES, NOW_MS);

describe('search result cards', () => {
  it.each([
    [
      'a thread from the search index, whose ids come without "sha256:"',
      { id: HEX('a'), type: 'thread', data: { spaceId: SPACE, contentId: HEX('a'), title: 'T' } },
      `/spaces/${SPACE}/thread/sha256:${HEX('a')}`,
    ],
    [
      'a thread id that already has the prefix keeps one',
      { type: 'thread', data: { spaceId: SPACE, contentId: `sha256:${HEX('b')}` } },
      `/spaces/${SPACE}/thread/sha256:${HEX('b')}`,
    ],
    [
      'a reply opens its thread at that reply',
      { id: HEX('c'), type: 'reply', data: { spaceId: SPACE, contentId: HEX('c'), threadId: HEX('d'), body: 'r' } },
      `/spaces/${SPACE}/thread/sha256:${HEX('d')}/reply/sha256:${HEX('c')}`,
    ],
    ['a reply without its thread cannot be opened', { type: 'reply', data: { spaceId: SPACE, contentId: HEX('c') } }, null],
    ['a user opens the profile', { id: HEX('e'), type: 'user', data: { identityId: HEX('e'), displayName: 'Ada' } }, `/profile/${HEX('e')}`],
    ['a user without data opens by the result id', { id: HEX('f'), type: 'user' }, `/profile/${HEX('f')}`],
    ['a space', { id: SPACE, type: 'space', data: { spaceId: SPACE, name: 'Gardening' } }, `/spaces/${SPACE}`],
    ['a space without data opens by the result id', { id: SPACE, type: 'space' }, `/spaces/${SPACE}`],
    ['a thread without a space cannot be opened', { id: HEX('a'), type: 'thread', data: { title: 'T' } }, null],
    [
      'an id that would leave its path segment stays in it',
      { type: 'thread', data: { spaceId: '../../settings?x=1', contentId: 'a/b' } },
      '/spaces/..%2F..%2Fsettings%3Fx%3D1/thread/sha256:a%2Fb',
    ],
  ])('%s', (_name, hit, href) => {
    expect(card(hit as SearchHit).href).toBe(href);
  });

  it('draws titles, excerpts and facts, with the title cut from the stored body', () => {
    const long = 'x'.repeat(300);
    expect(
      card({
        type: 'thread',
        data: { spaceId: SPACE, contentId: HEX('a'), title: 'Blight', body: `Blight\n\n${long}`, replyCount: 3, createdAt: NOW_MS / 1000 - 7_200 },
      }),
    ).toMatchObject({ kind: 'thread', title: 'Blight', excerpt: `${'x'.repeat(200)}...`, meta: ['Gardening', '3 replies', '2h ago'] });
    // Without a title the body names the card; a space missing from the list
    // is named by the node, else by its id's start.
    expect(card({ type: 'thread', data: { spaceId: 'sp1other', spaceName: 'Elsewhere', contentId: HEX('a'), body: long } })).toMatchObject({
      title: `${'x'.repeat(80)}...`,
      meta: ['Elsewhere', '0 replies'],
    });
    expect(card({ type: 'thread', data: { spaceId: 'sp1qxwwf3yqz9fjf5l744x6mc6sggm2lrdw', contentId: HEX('a') } })).toMatchObject({
      title: 'Untitled',
      excerpt: '',
      meta: ['sp1qxwwf3yqz...', '0 replies'],
    });
    expect(card({ type: 'reply', data: { spaceId: SPACE, contentId: HEX('c'), threadId: HEX('d'), body: 'Copper spray.' } })).toMatchObject({
      kind: 'reply',
      title: 'Copper spray.',
      meta: ['Gardening'],
    });
    expect(card({ type: 'space', data: { spaceId: SPACE, description: long } })).toMatchObject({
      title: 'Unnamed Space',
      excerpt: `${'x'.repeat(200)}...`,
      meta: ['0 threads'],
    });
    expect(card({ type: 'user', data: { identityId: HEX('e'), postCount: 1, bio: 'Grows tomatoes.' } })).toMatchObject({
      title: `${HEX('e').slice(0, 12)}...`,
      excerpt: 'Grows tomatoes.',
      meta: ['1 post'],
    });
  });

  it('survives fields of the wrong kind', () => {
    const odd = card({ id: 7, type: null, data: { spaceId: 5, contentId: {}, title: ['x'], body: 9, replyCount: 'many', createdAt: 'now' } });
    expect(odd).toMatchObject({ kind: 'thread', href: null, title: 'Untitled', excerpt: '', meta: ['0 replies'] });
    expect(readSearchAnswer({ results: [null, 'x', { id: 'a' }], total: 'n' })).toEqual({ results: [{ id: 'a' }], total: 1 });
    expect(readSearchAnswer(null)).toEqual({ results: [], total: 0 });
    expect(readSearchAnswer({ results: {}, total: 4 })).toEqual({ results: [], total: 4 });
  });

  it('ages: minutes, hours and days, then the local date', () => {
    const now = NOW_MS / 1000;
    expect([30, 59 * 60 + 59, 3_600, 86_399, 86_400, 604_799].map((d) => searchAge(now - d, NOW_MS))).toEqual([
      'just now',
      '59m ago',
      '1h ago',
      '23h ago',
      '1d ago',
      '6d ago',
    ]);
    expect(searchAge(now - 604_800, NOW_MS)).toBe(new Date((now - 604_800) * 1000).toLocaleDateString());
  });
});
