// @vitest-environment node
import { spaceIdToBech32 } from 'korvalent-frontend';
import { describe, expect, it } from 'vitest';

import type { FeedItem } from './feed';
import { foreignItem } from './foreignItems';

const SOCIAL = spaceIdToBech32('01' + 'ab'.repeat(15))!;
const WIKI = spaceIdToBech32('05' + 'cd'.repeat(15))!;
const ID = 'sha256:' + 'ef'.repeat(32);
const item = (over: Partial<FeedItem>): FeedItem => ({
  id: ID,
  type: 'post',
  spaceId: SOCIAL,
  authorId: 'aa'.repeat(32),
  title: 'general',
  body: '',
  createdAt: 0,
  engagementCount: 0,
  replyCount: 0,
  decayState: 'active',
  source: 'user',
  sourceId: 'aa'.repeat(32),
  ...over,
});

describe("another app's item in the feed", () => {
  it.each<[string, Partial<FeedItem>, string | null]>([
    ['a channel: a title and no body', {}, `chat /channels/${SOCIAL}/${ID}`],
    ['a post with a body', { body: 'Water them.' }, null],
    ['a title-only post with an image', { mediaRefs: [{ mediaHash: 'aa', mediaType: 'image/png', sizeBytes: 1 }] }, null],
    ['a post without a title or body (not yet fetched)', { title: undefined }, null],
    ['a page of a wiki namespace', { spaceId: WIKI, body: '# Welcome' }, `wiki /ns/${WIKI}/page/${ID}`],
    ['a revision of a wiki page', { spaceId: WIKI, type: 'reply', body: 'edit' }, null],
  ])('%s', (_, over, expected) => {
    const found = foreignItem(item(over));
    expect(found ? `${found.app} ${found.path}` : null).toBe(expected);
  });
});
