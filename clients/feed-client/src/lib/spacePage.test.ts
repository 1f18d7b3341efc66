import type { Thread } from 'korvalent-frontend';
import { describe, expect, it } from 'vitest';

import { pageCount, sortThreads, threadCardText } from './spacePage';

function thread(id: string, createdAt: number, lastEngagement: number, replyCount: number, over: Partial<Thread> = {}): Thread {
  return { id, spaceId: 'sp1x', author: 'a'.repeat(64), title: id, content: `${id}\n\nbody of ${id}`, createdAt, lastEngagement, replyCount, ...over };
}

describe('the space page', () => {
  it.each([
    [0, 1],
    [20, 1],
    [21, 2],
    [41, 3],
  ])('a total of %i makes %i pages', (total, pages) => {
    expect(pageCount(total)).toBe(pages);
  });

  const page = [thread('a', 10, 40, 1), thread('b', 30, 20, 5), thread('c', 20, 30, 0)];
  it.each([
    ['newest', ['b', 'c', 'a']],
    ['oldest', ['a', 'c', 'b']],
    ['active', ['a', 'c', 'b']],
    ['replies', ['b', 'a', 'c']],
  ] as const)('sorts the page by %s', (sort, order) => {
    expect(sortThreads(page, sort).map((t) => t.id)).toEqual(order);
  });

  it.each([
    ['a plain post', thread('p', 1, 1, 0), undefined, { title: 'p', excerpt: 'body of p' }],
    ['a long body', thread('p', 1, 1, 0, { content: `p\n\n${'x'.repeat(160)}` }), undefined, { title: 'p', excerpt: `${'x'.repeat(150)}...` }],
    ['a sealed post', thread('s', 1, 1, 0, { title: '', content: '\n\n[PRIVATE:v1:abc]' }), undefined, { title: '🔒 Encrypted', excerpt: null }],
    ['an opened one', thread('s', 1, 1, 0, { title: '', content: '\n\n[PRIVATE:v1:abc]' }), { title: 'Secret', body: 'words' }, { title: 'Secret', excerpt: 'words' }],
    ['no title at all', thread('u', 1, 1, 0, { title: '', content: '' }), undefined, { title: '(Untitled)', excerpt: null }],
  ])('words the card of %s', (_name, t, opened, text) => {
    expect(threadCardText(t, opened)).toEqual(text);
  });
});
