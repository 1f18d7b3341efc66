import type { Reply } from 'korvalent-frontend';
import { initWasmForNode } from 'korvalent-frontend/testing';
import { beforeAll, describe, expect, it } from 'vitest';

import { bodyWithoutTitle, canReport, indentOf, shortId, withoutBlocked } from './postView';

const KEY = '3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29';

function reply(id: string, author: string, children: Reply[] = []): Reply {
  return { id, threadId: 't', parentId: null, author, content: id, createdAt: 1, lastEngagement: 1, children, bodyLoading: false };
}

// Addresses decode through the core.
beforeAll(async () => {
  await initWasmForNode();
});

describe('the post page', () => {
  it.each([
    ['Title\n\nThe body\n\nwith a blank line', 'Title', 'The body\n\nwith a blank line'],
    ['\n\n[PRIVATE:v1:abc]', '', '[PRIVATE:v1:abc]'],
    // No stored title in front: the body stays whole, blank lines included.
    ['First line\n\nsecond', 'Another title', 'First line\n\nsecond'],
    ['Just text', 'Just text', 'Just text'],
  ])('shows %j under the title %j as %j', (content, title, shown) => {
    expect(bodyWithoutTitle(content, title)).toBe(shown);
  });

  it('offers "Report" only on other people\'s posts, whichever form the ids come in', () => {
    const zero = '00'.repeat(32);
    const zeroAddress = 'vx1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq33r6u0';
    expect(canReport(zero, zero)).toBe(false);
    expect(canReport(KEY.toUpperCase(), KEY)).toBe(false);
    expect(canReport(zero, zeroAddress)).toBe(false);
    expect(canReport(zeroAddress, zero)).toBe(false);
    expect(canReport(zeroAddress, KEY)).toBe(true);
    expect(canReport(null, KEY)).toBe(false);
  });

  it('drops a blocked reply with everything under it', () => {
    const tree = [reply('a', 'u1', [reply('b', 'blocked', [reply('c', 'u1')]), reply('d', 'u2')]), reply('e', 'blocked')];
    const kept = withoutBlocked(tree, (r) => r.author === 'blocked');
    expect(kept.map((r) => r.id)).toEqual(['a']);
    expect(kept[0]!.children.map((r) => r.id)).toEqual(['d']);
  });

  it.each([
    [0, 0],
    [3, 3],
    [4, 4],
    [6, 4],
  ])('indents a reply at depth %i by %i steps', (depth, steps) => {
    expect(indentOf(depth)).toBe(steps);
  });

  it('shortens long ids to eight, "..." and six', () => {
    expect(shortId(KEY)).toBe('3b6a27bc...59da29');
    expect(shortId('short-id')).toBe('short-id');
  });
});
