import { afterEach, describe, expect, it } from 'vitest';
import type { ContentResult, NodeCaller, SpaceSummary } from 'korvalent-frontend';

import { encodeRevisionBody } from './content';
import {
  activeWikiSpaces,
  fetchNamespacePageRows,
  fetchRecentChanges,
  fetchWikiNamespaces,
  resetAskedSpaces,
  resolveUnresolvedAppSpaces,
  revisionCounts,
  titleIndex,
  toChange,
  wikiNamespaces,
  wikiSlug,
} from './namespaces';

const space = (id: string, extra: Partial<SpaceSummary> = {}): SpaceSummary => ({
  space_id: id,
  name: id.toUpperCase(),
  post_count: 1,
  last_activity: 100,
  app: 'wiki',
  class: 'app',
  ...extra,
});

const T0 = 1_700_000_000;
const id = (n: number) => 'sha256:' + n.toString(16).padStart(64, 'c');

function row(n: number, extra: Partial<ContentResult> & { thread_id?: string } = {}): ContentResult & { thread_id?: string } {
  return {
    content_id: id(n),
    content_type: 'Post',
    author_id: 'a'.repeat(64),
    space_id: 'sp1x',
    parent_id: null,
    created_at: (T0 + n) * 1000,
    last_engagement: (T0 + n) * 1000,
    title: `Page ${n}`,
    body: `Page ${n}\n\ntext ${n}`,
    engagement_count: 0,
    ...extra,
  };
}

type Handler = (params: Record<string, unknown>) => unknown;
function node(handlers: Record<string, Handler>): NodeCaller & { calls: [string, Record<string, unknown>][] } {
  const calls: [string, Record<string, unknown>][] = [];
  const call = (async (method: string, params: Record<string, unknown>) => {
    calls.push([method, params]);
    const handler = handlers[method];
    if (!handler) throw new Error(`unexpected ${method}`);
    return handler(params);
  }) as NodeCaller['call'];
  return { call, calls };
}

afterEach(() => resetAskedSpaces());

describe('namespaces', () => {
  it('keeps wiki app spaces in node order and names them by id without a name', () => {
    const spaces = [space('b'), space('x', { app: 'chat' }), space('c', { class: 'social' }), space('a', { name: null, post_count: 3 })];
    expect(wikiNamespaces(spaces)).toEqual([
      { id: 'b', name: 'B', pageCount: 1 },
      { id: 'a', name: 'a', pageCount: 3 },
    ]);
  });

  it('asks for the name of an app space once, again only after a failed ask', async () => {
    let fail = true;
    const n = node({
      resolve_space_name: () => {
        if (fail) throw new Error('offline');
        return {};
      },
    });
    const spaces = [space('untagged', { app: null }), space('other', { app: 'chat', name_unresolved: true }), space('named'), space('social', { class: 'social', name: null })];
    expect(resolveUnresolvedAppSpaces(n, spaces)).toBe(true);
    expect(n.calls.map(([, p]) => p.space_id)).toEqual(['untagged', 'other']);
    await new Promise((r) => setTimeout(r, 0));
    fail = false;
    expect(resolveUnresolvedAppSpaces(n, spaces)).toBe(true);
    await new Promise((r) => setTimeout(r, 0));
    expect(n.calls).toHaveLength(4);
    expect(resolveUnresolvedAppSpaces(n, spaces)).toBe(false);
    expect(n.calls).toHaveLength(4);
  });

  it('lists up to 200 spaces and says when it asked for names', async () => {
    const n = node({ list_spaces: () => ({ spaces: [space('w'), space('u', { app: null, name: null })], total: 2 }), resolve_space_name: () => ({}) });
    // The untagged app space may yet be a namespace: it is not counted among the others.
    expect(await fetchWikiNamespaces(n)).toEqual({ value: [{ id: 'w', name: 'W', pageCount: 1 }], otherSpaces: [], discovering: true });
    expect(n.calls[0]).toEqual(['list_spaces', { limit: 200, offset: 0 }]);
    expect((await fetchWikiNamespaces(n)).discovering).toBe(false);
  });

  it.each([
    ['Main Page', 'main-page'],
    ['Two  spaces', 'two-spaces'],
    [' leading', '-leading'],
    ['a - b', 'a---b'],
    ['Émile Zola!', 'mile-zola'],
    ['日本', ''],
    ['snake_case-Name 2', 'snake_case-name-2'],
  ])('wikiSlug(%j) = %j', (title, slug) => {
    expect(wikiSlug(title)).toBe(slug);
  });

  it('the title index keeps titled pages only, in node order', () => {
    const rows = [row(3), row(2, { title: null }), row(1, { content_type: 'Reply', parent_id: id(3), title: null }), { ...row(4), content_id: 'sha256:' + 'a'.repeat(40) + '0'.repeat(24) }];
    expect(titleIndex(rows)).toEqual([{ title: 'Page 3', contentId: id(3) }]);
  });
});

describe('recent changes', () => {
  it('reads the ten most active wiki spaces and skips idle ones', () => {
    const spaces = [
      ...Array.from({ length: 12 }, (_, i) => space(`s${i}`, { last_activity: 100 + i })),
      space('empty', { post_count: 0, last_activity: 999 }),
      space('never', { last_activity: null }),
      space('other', { app: 'chat', last_activity: 999 }),
      space('unclassed', { class: undefined, last_activity: 998 }),
    ];
    expect(activeWikiSpaces(spaces).map((s) => s.space_id)).toEqual(['unclassed', 's11', 's10', 's9', 's8', 's7', 's6', 's5', 's4', 's3']);
  });

  it('merges rows, shows edits and comments under their page with the edit summary, not the header', async () => {
    const page = row(10);
    const revision = row(30, {
      content_type: 'Reply',
      parent_id: id(10),
      thread_id: id(10),
      title: null,
      body: encodeRevisionBody('new text', 'Fix typo'),
      body_preview: encodeRevisionBody('new text', 'Fix typo'),
    });
    const comment = row(20, { content_type: 'Reply', parent_id: id(99), thread_id: id(99), title: null, body: 'I disagree with this\nsecond line' });
    const n = node({
      list_spaces: () => ({ spaces: [space('one', { last_activity: 5 }), space('two', { last_activity: 9 })], total: 2 }),
      list_space_content: (p) => {
        if (p.space_id === 'one') return { items: [revision, page] };
        throw new Error('broken space');
      },
      get_content: (p) => (p.content_id === id(99) ? { title: 'Elsewhere' } : {}),
    });
    const changes = (await fetchRecentChanges(n, 30)).value;
    expect(changes.map((c) => [c.kind, c.title, c.pageId, c.summary, c.lastEdited])).toEqual([
      ['revision', 'Page 10', id(10), 'Fix typo', T0 + 30],
      ['page', 'Page 10', id(10), '', T0 + 10],
    ]);
    expect(n.calls.filter(([m]) => m === 'list_space_content').map(([, p]) => p)).toEqual([
      { space_id: 'two', limit: 20, offset: 0, sort: 'recent' },
      { space_id: 'one', limit: 20, offset: 0, sort: 'recent' },
    ]);

    const n2 = node({
      list_spaces: () => ({ spaces: [space('one')], total: 1 }),
      list_space_content: () => ({ items: [comment] }),
      get_content: () => ({ title: 'Elsewhere' }),
    });
    const [c] = (await fetchRecentChanges(n2, 30)).value;
    expect(c).toMatchObject({ kind: 'comment', title: 'Elsewhere', pageId: id(99), summary: 'I disagree with this' });
  });

  it('keeps the first rows by the time they were written, equal times in space then row order', async () => {
    // Page 7 was written with page 5, and its engagement moved on with the replies below it.
    const seven = { ...row(7), created_at: (T0 + 5) * 1000, last_engagement: (T0 + 9) * 1000 };
    const n = node({
      list_spaces: () => ({ spaces: [space('a', { last_activity: 9 }), space('b', { last_activity: 5 })], total: 2 }),
      list_space_content: (p) => ({ items: p.space_id === 'a' ? [row(5), row(3)] : [row(6), seven] }),
    });
    const changes = (await fetchRecentChanges(n, 3)).value;
    expect(changes.map((c) => [c.title, c.lastEdited])).toEqual([['Page 6', T0 + 6], ['Page 5', T0 + 5], ['Page 7', T0 + 5]]);
  });
});

describe('the pages of a namespace', () => {
  it('are its posts alone, every one of them, read a batch at a time until the last', async () => {
    const posts = Array.from({ length: 1_100 }, (_, i) => ({ content_id: `sha256:${String(i).padStart(64, 'a')}`, content_type: 'Post', title: `Page ${i}` }) as ContentResult);
    const calls: Record<string, unknown>[] = [];
    const rpc = {
      call: async (_method: string, params: { content_type?: string; offset: number; limit: number }) => {
        calls.push(params);
        // Edits and comments would crowd pages out of any one answer: only posts may be asked for.
        expect(params.content_type).toBe('Post');
        return { items: posts.slice(params.offset, params.offset + params.limit), total: posts.length };
      },
    } as unknown as NodeCaller;
    const rows = await fetchNamespacePageRows(rpc, 'ns');
    expect(rows).toHaveLength(1_100);
    expect(calls.map((c) => c.offset)).toEqual([0, 500, 1000]);
    expect(titleIndex(rows).at(-1)).toEqual({ title: 'Page 1099', contentId: posts[1_099]!.content_id });
    // Once its view is gone the reading stops.
    calls.length = 0;
    await fetchNamespacePageRows(rpc, 'ns', () => calls.length === 0);
    expect(calls).toHaveLength(1);
  });
});

describe('page facts', () => {
  const reply = (id: string, parent: string, body: string | null, preview?: string) =>
    ({ content_id: id, content_type: 'Reply', parent_id: parent, body, body_preview: preview ?? null, author_id: 'a', space_id: 's', created_at: 1, last_engagement: 1 }) as ContentResult;

  it('counts the revisions below each page, never its comments or answers to them', () => {
    const counts = revisionCounts([
      reply('r1', 'p1', encodeRevisionBody('x', 'a')),
      reply('r2', 'p1', null, `${encodeRevisionBody('long text', 'b').slice(0, 30)}`),
      reply('c1', 'p1', 'A comment'),
      reply('c2', 'p2', 'Another'),
      reply('r3', 'p2', encodeRevisionBody('y', 'c')),
    ]);
    expect([...counts]).toEqual([
      ['p1', 2],
      ['p2', 1],
    ]);
  });

  it('a comment in recent changes reads as plain text, not as its markdown', () => {
    const change = toChange(reply('c', 'sha256:page', 'I **really** like [this](https://example.org) `recipe` &amp; more'), new Map([['sha256:page', 'Pancakes']]));
    expect(change).toMatchObject({ kind: 'comment', title: 'Pancakes', summary: 'I really like this recipe &amp; more' });
  });
});
