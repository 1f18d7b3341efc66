import { describe, expect, it } from 'vitest';
import type { ContentResult, NodeCaller, RpcReplyInfo } from 'korvalent-frontend';

import {
  decodeRevisionBody,
  encodeRevisionBody,
  fetchWikiPage,
  fetchWikiRevisions,
  isWikiPageItem,
  pageTextOf,
  postText,
  REVISION_MARKER,
  rowToPage,
  toUnixSeconds,
} from './content';
import { discussionTree } from './discussion';
import { pageHtml } from './pageHtml';
import { renderMarkdown } from './markdown';

const PAGE = 'sha256:' + 'ab'.repeat(32);

function reply(id: string, body: string, createdAt: number, parent = PAGE): RpcReplyInfo {
  return { content_id: id, author_id: 'f'.repeat(64), body, parent_id: parent, created_at: createdAt, last_engagement: createdAt, depth: 0, child_count: 0 };
}

function fakeNode(answers: { content?: Partial<ContentResult>; replies?: RpcReplyInfo[] | Error }): NodeCaller & { calls: [string, unknown][] } {
  const calls: [string, unknown][] = [];
  const call = (async (method: string, params: unknown) => {
    calls.push([method, params]);
    if (method === 'get_content') return answers.content;
    if (method === 'get_replies') {
      if (answers.replies instanceof Error) throw answers.replies;
      return { replies: answers.replies ?? [] };
    }
    throw new Error(`unexpected ${method}`);
  }) as NodeCaller['call'];
  return { call, calls };
}

describe('the revision body', () => {
  it('stores a summary on one line and reads back the page text unchanged', () => {
    const body = encodeRevisionBody('Text with --> inside\nand more', 'first line\r\nsecond --> line  ');
    expect(body).toBe(`${REVISION_MARKER}\nsummary: first line second --\u200B> line\n-->\nText with --> inside\nand more`);
    expect(decodeRevisionBody(body)).toEqual({ isRevision: true, summary: 'first line second --\u200B> line', content: 'Text with --> inside\nand more' });
  });

  it.each([
    ['no header end', `${REVISION_MARKER}\nsummary: x\ntext`, { isRevision: false, summary: '', content: `${REVISION_MARKER}\nsummary: x\ntext` }],
    ['a space before the marker', ` ${REVISION_MARKER}\n-->\ntext`, { isRevision: false, summary: '', content: ` ${REVISION_MARKER}\n-->\ntext` }],
    ['another case of the marker', '<!--WIKI-revision v1\n-->\nx', { isRevision: false, summary: '', content: '<!--WIKI-revision v1\n-->\nx' }],
    ['no summary line', `${REVISION_MARKER}\n-->\nbody`, { isRevision: true, summary: '', content: 'body' }],
    ['tabs after the colon, CRLF', `${REVISION_MARKER}\r\nsummary:\t\t Typo \r\n-->\r\nbody`, { isRevision: true, summary: 'Typo', content: 'body' }],
    ['text right after the end', `${REVISION_MARKER}\nsummary: s\n-->body`, { isRevision: true, summary: 's', content: 'body' }],
    ['a plain comment', 'Nice page!', { isRevision: false, summary: '', content: 'Nice page!' }],
  ])('%s', (_what, body, decoded) => {
    expect(decodeRevisionBody(body)).toEqual(decoded);
  });

  it('never reaches the renderer as text', () => {
    const raw = encodeRevisionBody('# Pancakes\n\nFlour, eggs.', 'Add eggs');
    // Without the header removed the renderer escapes the comment and shows it.
    expect(renderMarkdown(raw)).toContain('wiki-revision');
    expect(pageTextOf(raw)).toBe('# Pancakes\n\nFlour, eggs.');
    const { html } = pageHtml(raw);
    expect(html).not.toContain('wiki-revision');
    expect(html).not.toContain('summary');
    expect(html).toContain('<h1 id="pancakes">Pancakes</h1>');
  });
});

describe('times and post bodies', () => {
  it.each([
    [undefined, 0],
    [0, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    [1_700_000_000_999, 1_700_000_000],
    [1_700_000_000, 1_700_000_000],
    [1e12, 1e12],
  ])('toUnixSeconds(%s) = %s', (value, seconds) => {
    expect(toUnixSeconds(value)).toBe(seconds);
  });

  it.each([
    ['Pancakes', 'Pancakes\n\nFlour, eggs', 'Flour, eggs'],
    ['Pancakes', 'Pancakes\n\n', ''],
    ['Pancakes', 'Pancakes', 'Pancakes'],
    ['Pancakes', 'Pancakes\n\nPancakes\n\nwith syrup', 'Pancakes\n\nwith syrup'],
    ['Pancakes', 'Other\n\ntext', 'Other\n\ntext'],
    [null, 'Just text', 'Just text'],
    ['T', null, ''],
  ])('the text of a post titled %s', (title, body, text) => {
    expect(postText(title, body)).toBe(text);
  });

  it.each([
    ['sha256:' + 'a'.repeat(64), 'Post', 'x', true],
    ['sha256:' + 'a'.repeat(64), undefined, null, true],
    ['sha256:' + 'a'.repeat(64), 'Reply', null, false],
    ['sha256:' + 'a'.repeat(64), 'Engage', 'sha256:x', false],
    ['sha256:' + 'a'.repeat(40) + '0'.repeat(24), 'Post', null, false],
    ['sha256:' + 'a'.repeat(41) + '0'.repeat(23), 'Post', null, true],
  ])('page item %s %s', (id, type, parent, page) => {
    expect(isWikiPageItem({ content_id: id, content_type: type as string, parent_id: parent })).toBe(page);
  });

  it('a list row falls back to its preview, never to a revision header', () => {
    const row = { content_id: PAGE, content_type: 'Post', author_id: 'a', space_id: 's', parent_id: null, created_at: 1_700_000_000_000, last_engagement: 1_700_000_100_000, title: null, body: null, engagement_count: 0 };
    expect(rowToPage({ ...row, body_preview: 'First line\nsecond' }).title).toBe('First line');
    expect(rowToPage({ ...row, body_preview: `${REVISION_MARKER}\nsummary: cut off befo` }).title).toBe('(Untitled)');
    expect(rowToPage({ ...row, body_preview: `${REVISION_MARKER}\nsummary: s\n-->\nPage text` }).title).toBe('Page text');
    expect(rowToPage(row)).toMatchObject({ title: '(Untitled)', createdAt: 1_700_000_000, lastEdited: 1_700_000_100, revisionCount: 0, decayProbability: 0 });
  });
});

describe('loading a page', () => {
  const content: Partial<ContentResult> = {
    content_id: PAGE,
    space_id: 'aa'.repeat(16),
    author_id: 'b'.repeat(64),
    title: 'Pancakes',
    body: 'Pancakes\n\nFirst version',
    created_at: 1_700_000_000_000,
    last_engagement: 1_700_000_500_000,
    survival_probability: 0.8,
  };

  it('takes the newest revision by whoever wrote it, to the millisecond; equal times keep the node order', async () => {
    const node = fakeNode({
      content,
      replies: [
        reply('r-old', encodeRevisionBody('old', 'a'), 1_700_000_100_000),
        reply('r-early', encodeRevisionBody('same second, earlier', 'b'), 1_700_000_200_400),
        reply('comment', 'Looks good', 1_700_000_900_000),
        reply('r-late', encodeRevisionBody('same second, later', 'c'), 1_700_000_200_900),
        { ...reply('r-tie', encodeRevisionBody('same instant, listed after', 'e'), 1_700_000_200_900), author_id: 'c'.repeat(64) },
        reply('nested', encodeRevisionBody('a reply to a comment', 'd'), 1_700_000_999_000, 'sha256:comment'),
      ],
    });
    const page = await fetchWikiPage(node, PAGE);
    expect(node.calls).toEqual([
      ['get_content', { content_id: PAGE }],
      ['get_replies', { content_id: PAGE, limit: 500, offset: 0, depth_limit: 0, order: 'newest' }],
    ]);
    expect(page).toMatchObject({ title: 'Pancakes', content: 'same second, later', baseContent: 'First version', lastEdited: 1_700_000_200, revisionCount: 4 });
    // The last editor is the current revision's author, not the page's.
    expect(page).toMatchObject({ authorAddress: 'b'.repeat(64), lastEditorAddress: 'f'.repeat(64), currentRevisionId: 'r-late' });
    expect(page.decayProbability).toBeCloseTo(0.2);
    const revisions = await fetchWikiRevisions(node, PAGE);
    expect(revisions.map((r) => [r.id, r.summary, r.timestamp])).toEqual([
      ['r-late', 'c', 1_700_000_200],
      ['r-tie', 'e', 1_700_000_200],
      ['r-early', 'b', 1_700_000_200],
      ['r-old', 'a', 1_700_000_100],
    ]);
  });

  // A node that pages as the stand-in does: newest first on request, from an offset.
  function pagingNode(replies: RpcReplyInfo[], honours: boolean): NodeCaller & { calls: unknown[] } {
    const calls: unknown[] = [];
    const call = (async (method: string, params: { limit: number; offset?: number; order?: string }) => {
      calls.push(params);
      if (method === 'get_content') return content;
      const ordered = honours && params.order === 'newest' ? [...replies].reverse() : replies;
      const from = honours ? (params.offset ?? 0) : 0;
      return { replies: ordered.slice(from, from + params.limit), total_count: honours ? replies.length : 1_203 };
    }) as NodeCaller['call'];
    return { call, calls };
  }

  it('past 500 replies, reads them all: the newest revision is current whatever the count', async () => {
    // 1,203 replies, oldest first: a revision every third, the others comments.
    const replies = Array.from({ length: 1_203 }, (_, i) =>
      i % 3 === 0 ? reply(`r${i}`, encodeRevisionBody(`text ${i}`, `edit ${i}`), 1_700_000_000_000 + i * 1_000) : reply(`c${i}`, `comment ${i}`, 1_700_000_000_000 + i * 1_000),
    );
    const node = pagingNode(replies, true);
    const page = await fetchWikiPage(node, PAGE);
    expect(page).toMatchObject({ content: 'text 1200', currentRevisionId: 'r1200', revisionCount: 401 });
    expect(node.calls.slice(1).map((c) => (c as { offset: number }).offset)).toEqual([0, 500, 1000]);
    // A node that answers every page alike is read until it gives nothing new.
    const stubborn = pagingNode(replies.slice(-500), false);
    const stuck = await fetchWikiPage(stubborn, PAGE);
    expect(stuck.currentRevisionId).toBe('r1200');
    expect(stubborn.calls).toHaveLength(3);
  });

  it('a page without revisions, or whose replies fail, shows its post body without the title', async () => {
    for (const replies of [[], new Error('boom')]) {
      const page = await fetchWikiPage(fakeNode({ content: { ...content, survival_probability: undefined }, replies }), PAGE);
      expect(page).toMatchObject({ content: 'First version', revisionCount: 0, lastEdited: 1_700_000_500, decayProbability: 0 });
    }
  });
});

describe('the discussion', () => {
  const row = (id: string, body: string | null, preview?: string): ContentResult =>
    ({ content_id: id, content_type: 'Reply', author_id: 'a'.repeat(64), space_id: 's', parent_id: PAGE, created_at: 1_700_000_000_000, last_engagement: 0, title: null, body, body_preview: preview ?? null, engagement_count: 0 }) as ContentResult;

  it('keeps a reply whose revision header is damaged as a comment, not one whose preview was cut in its header', () => {
    const damaged = `${REVISION_MARKER}\nsummary: lost its end\nThe text`;
    const tree = discussionTree([row('damaged', damaged), row('cut', null, `${REVISION_MARKER}\nsumm`), row('revision', encodeRevisionBody('x', 'y'))], PAGE);
    expect(tree.map((c) => [c.id, c.body])).toEqual([['damaged', damaged]]);
  });
});
