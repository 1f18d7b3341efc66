// @vitest-environment node
import type { ContentResult, RpcReplyInfo } from 'korvalent-frontend';
import { describe, expect, it } from 'vitest';

import { buildStream, groupMessages, mergeStream, type Message } from './messages';

const ME = 'a'.repeat(64);
const post = (over: Partial<ContentResult> = {}): ContentResult =>
  ({ content_id: 'sha256:post', content_type: 'Post', author_id: ME, space_id: 'x', parent_id: null, created_at: 50_000, last_engagement: 0, title: 'general', body: 'general\n\n', engagement_count: 0, ...over }) as ContentResult;
const reply = (id: string, at: number, body = id, author = ME): RpcReplyInfo =>
  ({ content_id: id, author_id: author, body, parent_id: 'sha256:post', created_at: at * 1000, last_engagement: 0, depth: 0, child_count: 0 }) as RpcReplyInfo;

describe('the stream of a channel', () => {
  it('shows a channel made here as its name and a blank line, pinned first', () => {
    const [first] = buildStream(post(), []);
    expect(first).toMatchObject({ content: 'general\n\n', isPinned: true, createdAt: 50 });
  });

  it('shows a post with only an image as a pinned message with empty text', () => {
    const [first] = buildStream(post({ title: '', body: '', media_refs: [{ media_hash: 'ff', media_type: 'image/png', size_bytes: 3 }] }), []);
    expect(first).toMatchObject({ content: '', isPinned: true, mediaRefs: [{ mediaHash: 'ff', mediaType: 'image/png', sizeBytes: 3 }] });
  });

  it('orders by time, post first among equals, and lists a twice-returned reply once', () => {
    const stream = buildStream(post({ created_at: 5000 }), [reply('r2', 9), reply('r1', 5), reply('r2', 9)]);
    expect(stream.map((m) => m.id)).toEqual(['sha256:post', 'r1', 'r2']);
  });

  it('shows only the replies when the post could not be read', () => {
    expect(buildStream(null, [reply('r1', 1)]).map((m) => m.id)).toEqual(['r1']);
  });
});

describe('fetched messages and entries being sent, in every arrival order', () => {
  const sending: Message = { id: 'pending-1', pendingId: 'pending-1', authorId: ME, content: 'hello', createdAt: 100, status: 'sending', reactions: [], isPinned: false };
  const confirmed: Message = { ...sending, id: 'sha256:real', status: 'sent' };
  const failed: Message = { ...sending, status: 'failed' };
  const fetchedCopy = buildStream(post(), [reply('sha256:real', 101, 'hello')]);
  const fetchedWithout = buildStream(post(), []);
  const otherSameText = buildStream(post(), [reply('sha256:theirs', 101, 'hello', 'b'.repeat(64))]);

  it.each<[string, Message[], Message[], string[]]>([
    ['sent, not yet fetched', fetchedWithout, [sending], ['sha256:post', 'pending-1']],
    ['fetched (an event outran the answer) while still sending', fetchedCopy, [sending], ['sha256:post', 'sha256:real']],
    ['confirmed before the fetch', fetchedWithout, [confirmed], ['sha256:post', 'sha256:real']],
    ['confirmed and fetched, before the entry is dropped', fetchedCopy, [confirmed], ['sha256:post', 'sha256:real']],
    ['fetched twice over (an event delivered twice)', buildStream(post(), [reply('sha256:real', 101, 'hello'), reply('sha256:real', 101, 'hello')]), [confirmed], ['sha256:post', 'sha256:real']],
    ['the same text from someone else', otherSameText, [sending], ['sha256:post', 'sha256:theirs', 'pending-1']],
    ['failed', fetchedWithout, [failed], ['sha256:post', 'pending-1']],
    ['two identical texts, one already fetched', fetchedCopy, [sending, { ...sending, id: 'pending-2', pendingId: 'pending-2' }], ['sha256:post', 'sha256:real', 'pending-2']],
    ['failed, with later messages fetched since: it keeps its place', buildStream(post(), [reply('sha256:before', 90), reply('sha256:after', 130)]), [failed], ['sha256:post', 'sha256:before', 'pending-1', 'sha256:after']],
  ])('%s', (_name, fetched, pending, ids) => {
    expect(mergeStream(fetched, pending).map((m) => m.id)).toEqual(ids);
  });
});

describe('grouping', () => {
  it('groups one author within 300 s of the previous message, not at 300 s', () => {
    const m = (id: string, at: number, author = ME): Message => ({ id, authorId: author, content: '', createdAt: at, status: 'sent', reactions: [], isPinned: false });
    const groups = groupMessages([m('a', 0), m('b', 299), m('c', 599), m('d', 600, 'b'.repeat(64))]);
    expect(groups.map((g) => g.map((x) => x.id))).toEqual([['a', 'b'], ['c'], ['d']]);
  });
});
