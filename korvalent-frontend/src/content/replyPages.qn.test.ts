// A thread longer than one answer of the node is read whole, in order.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { KorvalentRpc } from '../rpc/rpc';
import { cookieCall, startQn, type RunningNode } from '../testing/qn';
import type { ContentResult } from '../types/node';
import { readEveryReply, REPLIES_PAGE_LIMIT } from './replyPages';

const REPLIES = REPLIES_PAGE_LIMIT + 7;

let qn: RunningNode;
const posts: Record<string, string> = {};
beforeAll(async () => {
  const replies = Array.from({ length: REPLIES }, (_, i) => ({ ref: `r${i}`, parent: 'long', body: `reply ${i}`, created_at: 1_700_000_000 + i }));
  qn = await startQn({
    fixture: {
      spaces: [{ name: 'General' }],
      posts: [
        { ref: 'long', space: 'General', title: 'Long', body: 'a long thread', created_at: 1_700_000_000 },
        { ref: 'short', space: 'General', title: 'Short', body: 'one answer', created_at: 1_700_000_001 },
      ],
      replies: [...replies, { ref: 'only', parent: 'short', body: 'the only reply' }],
    },
  });
  const { spaces } = await cookieCall<{ spaces: { space_id: string }[] }>(qn, 'list_spaces', {});
  const { items } = await cookieCall<{ items: ContentResult[] }>(qn, 'list_space_posts', { space_id: spaces[0]!.space_id });
  for (const item of items) posts[item.title ?? ''] = item.content_id;
}, 60_000);
afterAll(() => qn?.stop());

describe('readEveryReply', () => {
  it('reads every reply of a thread longer than a page, oldest first, and a short thread in one answer', async () => {
    let calls = 0;
    const node = new KorvalentRpc({ endpoint: qn.endpoint });
    const counting = { call: ((method, ...params) => (calls++, node.call(method, ...params))) as typeof node.call };
    const long = await readEveryReply(counting, posts.Long!);
    expect(long.replies.map((r) => r.body)).toEqual(Array.from({ length: REPLIES }, (_, i) => `reply ${i}`));
    expect([long.total_count, calls]).toEqual([REPLIES, 2]);
    calls = 0;
    const short = await readEveryReply(counting, posts.Short!);
    expect([short.replies.map((r) => r.body), calls]).toEqual([['the only reply'], 1]);
  }, 60_000);
});
