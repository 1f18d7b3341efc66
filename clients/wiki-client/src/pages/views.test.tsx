import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { createNodeQueryClient, KorvalentRpc, type RpcContextValue } from 'korvalent-frontend';
import { cookieCall, elapse, scripted, startQn, TestRpcProvider, type RunningNode } from 'korvalent-frontend/testing';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { WikiRoutes } from '../App';
import { WikiLayout } from '../components/WikiLayout';
import { encodeRevisionBody } from '../lib/content';
import { resetAskedSpaces } from '../lib/namespaces';
import { HISTORY_PAGE } from './HistoryPage';
import { sortPages } from './NamespacePage';
import { render } from '../testing/render';

let where = '';
function Probe(): null {
  const location = useLocation();
  where = location.pathname + location.search;
  return null;
}

function renderAt(context: RpcContextValue, path: string, withLayout = false): void {
  const routes = <WikiRoutes />;
  const tree: ReactNode = (
    <QueryClientProvider client={createNodeQueryClient()}>
      <TestRpcProvider value={context}>
        <MemoryRouter initialEntries={[path]} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
          <Probe />
          {withLayout ? <WikiLayout>{routes}</WikiLayout> : routes}
        </MemoryRouter>
      </TestRpcProvider>
    </QueryClientProvider>
  );
  render(tree);
}

afterEach(() => {
  cleanup();
  resetAskedSpaces();
  vi.useRealTimers();
});

const NOW = Math.floor(Date.now() / 1000);

describe('the wiki on the stand-in node', () => {
  let qn: RunningNode;
  let context: RpcContextValue;
  const ns: Record<string, string> = {};
  const ids: Record<string, string> = {};
  beforeAll(async () => {
    qn = await startQn({
      fixture: {
        spaces: [{ name: '@wiki:Recipes' }, { name: '@wiki:Empty' }, { name: 'General' }],
        posts: [
          { ref: 'pancakes', space: '@wiki:Recipes', author: 'node', title: 'Pancakes', body: 'First version', created_at: NOW - 7200 },
          { ref: 'bread', space: '@wiki:Recipes', author: 'node', title: 'bread', body: 'Flour', created_at: NOW - 5400 },
          { ref: 'apple', space: '@wiki:Recipes', author: 'node', title: 'Apple pie', body: 'Apples', created_at: NOW - 9000 },
          { ref: 'social', space: 'General', author: 'node', title: 'Not a page', body: 'x', created_at: NOW - 60 },
        ],
        replies: [
          { parent: 'pancakes', author: 'node', body: encodeRevisionBody('# Pancakes\n\nWith eggs.', 'Add eggs'), created_at: NOW - 3600 },
          { parent: 'pancakes', author: 'node', body: encodeRevisionBody('## Ingredients\n\nFlour, eggs, milk.', 'List them'), created_at: NOW - 1800 },
          { parent: 'pancakes', author: 'node', body: 'A comment', created_at: NOW - 900 },
        ],
      },
    });
    context = { rpc: new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader }), connected: true, authReady: true };
    const list = await cookieCall<{ spaces: { space_id: string; name?: string }[] }>(qn, 'list_spaces', { limit: 100, offset: 0 });
    for (const s of list.spaces) if (s.name) ns[s.name] = s.space_id;
    const page = await cookieCall<{ items: { content_id: string; title: string }[] }>(qn, 'list_space_posts', { space_id: ns.Recipes, limit: 50, offset: 0 });
    for (const item of page.items) ids[item.title] = item.content_id;
  }, 120_000);
  afterAll(async () => {
    await qn?.stop();
  });

  it('home: the wiki namespaces and the changes under their pages with summaries', async () => {
    renderAt(context, '/');
    await waitFor(() => expect(document.querySelectorAll('.wiki-change')).toHaveLength(6), { timeout: 20_000 });
    const cards = [...document.querySelectorAll('.wiki-namespace-card')].map((c) => c.textContent);
    expect(cards.sort()).toEqual(['Empty0 pages', 'Recipes3 pages']);
    const rows = [...document.querySelectorAll('.wiki-change')];
    const summaries = rows.map((r) => r.querySelector('.wiki-change-summary')?.textContent ?? null);
    // A page's own engagement moves with its replies: its creation still stays below its edits.
    expect(summaries.slice(0, 3)).toEqual(['A comment', 'List them', 'Add eggs']);
    for (const row of rows.slice(0, 3)) {
      expect(row.querySelector('.wiki-change-title')?.textContent).toBe('Pancakes');
      expect(row.querySelector('.wiki-change-title')?.getAttribute('href')).toBe(`/ns/${ns.Recipes}/page/${ids.Pancakes}`);
    }
    expect(document.body.textContent).not.toContain('wiki-revision');
    expect(document.body.textContent).not.toContain('Not a page');
  });

  it('a namespace lists its pages, sorts them and counts them', async () => {
    renderAt(context, `/ns/${ns.Recipes}`);
    const titles = () => [...document.querySelectorAll('.wiki-page-table tbody tr td:first-child')].map((c) => c.textContent);
    await waitFor(() => expect(titles()).toEqual(['bread', 'Pancakes', 'Apple pie']), { timeout: 20_000 });
    // The names come by a read of their own, which may answer after the pages.
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Namespace: Recipes'), { timeout: 20_000 });
    expect(document.querySelector('.wiki-head-count')?.textContent).toBe('3 pages');
    expect(document.querySelector('.wiki-table-foot')?.textContent).toBe('3 pages in this namespace');
    fireEvent.click(screen.getByRole('button', { name: 'Title' }));
    expect(titles()).toEqual(['Apple pie', 'bread', 'Pancakes']);
    // Pancakes was edited and discussed after bread was written.
    fireEvent.click(screen.getByRole('button', { name: 'Activity' }));
    expect(titles()).toEqual(['Pancakes', 'bread', 'Apple pie']);
    expect(screen.getByRole('link', { name: '+ New Page' }).getAttribute('href')).toBe(`/ns/${ns.Recipes}/new`);
  });

  it('lists the pages before the replies are read, then counts their revisions from them', async () => {
    const rpc = context.rpc!;
    const call = rpc.call.bind(rpc);
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const spy = vi.spyOn(rpc, 'call').mockImplementation((async (method: string, params: { content_type?: string }) => {
      if (method === 'list_space_content' && params.content_type === 'Reply') await held;
      return call(method as 'list_space_content', params as never);
    }) as typeof rpc.call);
    try {
      renderAt(context, `/ns/${ns.Recipes}`);
      const pancakes = () => [...document.querySelectorAll('.wiki-page-table tbody tr')].find((r) => r.firstElementChild?.textContent === 'Pancakes');
      // The node's reply count (two edits and a comment) while the replies are out.
      await waitFor(() => expect(pancakes()?.children[3]?.textContent).toBe('3'), { timeout: 20_000 });
      release();
      await waitFor(() => expect(pancakes()?.children[3]?.textContent).toBe('2'), { timeout: 20_000 });
    } finally {
      release();
      spy.mockRestore();
    }
  });

  it('an empty namespace, and one the list does not know, by the first 12 characters of its id', async () => {
    renderAt(context, `/ns/${ns.Empty}`);
    await waitFor(() => expect(screen.getByText('No pages yet')).toBeTruthy(), { timeout: 20_000 });
    expect(document.querySelector('.wiki-table-foot')).toBeNull();
    cleanup();
    const unknown = 'sp1' + 'q'.repeat(30);
    renderAt(context, `/ns/${unknown}`);
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(`Namespace: ${unknown.slice(0, 12)}`));
    await waitFor(() => expect(screen.getByRole('alert')).toBeTruthy(), { timeout: 20_000 });
    expect(screen.getByRole('button', { name: 'Retry' })).toBeTruthy();
    expect(document.querySelector('.wiki-head-count')).toBeNull();
  });

  it('a page shows its newest revision rendered, not its title again nor a header', async () => {
    renderAt(context, `/ns/${ns.Recipes}/page/${ids.Pancakes}`);
    await waitFor(() => expect(document.querySelector('.wiki-content')).toBeTruthy(), { timeout: 20_000 });
    const content = document.querySelector('.wiki-content') as HTMLElement;
    expect(content.innerHTML).toBe('<h2 id="ingredients">Ingredients</h2>\n<p>Flour, eggs, milk.</p>');
    expect(document.body.textContent).toContain('2 revisions');
    cleanup();
    // A page without revisions opens with its body, not with its title.
    renderAt(context, `/ns/${ns.Recipes}/page/${ids.bread}`);
    await waitFor(() => expect(document.querySelector('.wiki-content')?.innerHTML).toBe('<p>Flour</p>'), { timeout: 20_000 });
  });

  it('history: the first version and both revisions, one viewed, two compared', async () => {
    renderAt(context, `/ns/${ns.Recipes}/page/${ids.Pancakes}/history`);
    await waitFor(() => expect(document.querySelectorAll('.wiki-history-row')).toHaveLength(3), { timeout: 20_000 });
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Revision history of “Pancakes”');
    const rows = [...document.querySelectorAll('.wiki-history-row')] as HTMLElement[];
    expect(rows.map((r) => r.querySelector('.wiki-history-summary')?.textContent)).toEqual(['List them', 'Add eggs', 'Original page created']);
    expect(rows.map((r) => within(r).queryByRole('button', { name: 'View' }) !== null)).toEqual([true, true, false]);
    const compare = screen.getByRole('button', { name: 'Compare selected revisions' }) as HTMLButtonElement;
    expect(compare.disabled).toBe(true);
    fireEvent.click(within(rows[2]).getByRole('radio', { name: 'Older' }));
    fireEvent.click(within(rows[1]).getByRole('radio', { name: 'Newer' }));
    fireEvent.click(compare);
    expect(document.querySelector('.wiki-diff-counts')?.textContent).toBe('+3 -1');
    expect([...document.querySelectorAll('.wiki-diff tr')].map((r) => r.textContent)).toEqual(['1- First version', '1+ # Pancakes', '2+ ', '3+ With eggs.']);
    fireEvent.click(screen.getByRole('button', { name: '← Back to history' }));
    fireEvent.click(within(document.querySelectorAll('.wiki-history-row')[1] as HTMLElement).getByRole('radio', { name: 'Older' }));
    fireEvent.click(screen.getByRole('button', { name: 'Compare selected revisions' }));
    expect(screen.getByText('No differences')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '← Back to history' }));
    fireEvent.click(within(document.querySelectorAll('.wiki-history-row')[0] as HTMLElement).getByRole('button', { name: 'View' }));
    expect(document.querySelector('.wiki-content')?.innerHTML).toBe('<h2 id="ingredients">Ingredients</h2>\n<p>Flour, eggs, milk.</p>');
  });

  it('an unknown path goes home, and the header searches for trimmed text only', async () => {
    renderAt(context, '/foo/bar', true);
    await waitFor(() => expect(where).toBe('/'));
    const field = screen.getByRole('searchbox', { name: 'Search wiki' }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.submit(field);
    expect(where).toBe('/');
    fireEvent.change(field, { target: { value: '  pan cakes ' } });
    fireEvent.submit(field);
    expect(where).toBe('/search?q=pan%20cakes');
    expect(field.value).toBe('');
    const sidebar = document.querySelector('.wiki-sidebar') as HTMLElement;
    await waitFor(() => expect(within(sidebar).getByText('Recipes')).toBeTruthy(), { timeout: 20_000 });
    fireEvent.click(within(sidebar).getByRole('button', { name: 'Close sidebar' }));
    expect(within(sidebar).queryByText('Recipes')).toBeNull();
    expect(within(sidebar).getByRole('button', { name: 'Open sidebar' })).toBeTruthy();
  });
});

const DAY = 86_400;
// A key of the stand-in's own test keys' form: any 32 bytes name an author.
const GRACE = '6b'.repeat(32);

describe('a page past 500 replies on the stand-in', () => {
  let qn: RunningNode;
  beforeAll(async () => {
    // 620 direct replies, oldest first: an edit every other one, comments between.
    const replies = Array.from({ length: 620 }, (_, i) => ({
      parent: 'long',
      author: 'node',
      body: i % 2 === 0 ? encodeRevisionBody(`Text of edit ${i}`, `edit ${i}`) : `Comment ${i}`,
      created_at: NOW - 10_000 + i * 10,
    }));
    qn = await startQn({
      fixture: {
        spaces: [{ name: '@wiki:Long' }],
        posts: [
          { ref: 'long', space: '@wiki:Long', author: 'node', title: 'Long page', body: 'First version', created_at: NOW - 20_000 },
          { ref: 'quiet', space: '@wiki:Long', author: 'node', title: 'Quiet page', body: 'Hardly read', created_at: NOW - 30 * DAY },
          { ref: 'links', space: '@wiki:Long', author: 'node', title: 'Links', body: 'See [[Far back]].', created_at: NOW - 40 * DAY },
          // More pages than one answer of the node holds, the one linked to the oldest.
          ...Array.from({ length: 520 }, (_, i) => ({
            space: '@wiki:Long',
            author: 'node',
            title: i === 0 ? 'Far back' : `Filler ${i}`,
            body: 'x',
            created_at: NOW - 50 * DAY + i,
          })),
        ],
        profiles: [{ user: GRACE, display_name: 'Grace' }],
        // The quiet page's talk and its one edit, by Grace, are weeks older than every reply of the long page.
        replies: [
          { ref: 'old', parent: 'quiet', author: 'node', body: 'An old remark', created_at: NOW - 20 * DAY },
          { parent: 'old', author: 'node', body: 'An old answer', created_at: NOW - 19 * DAY },
          { parent: 'quiet', author: GRACE, body: encodeRevisionBody('Read now and then', 'Grace was here'), created_at: NOW - 15 * DAY },
          ...replies,
        ],
      },
    });
  }, 120_000);
  afterAll(async () => {
    await qn?.stop();
  });
  /** The connection, the namespace's id and the ids of its newest pages by title. */
  const longSpace = async () => {
    const context: RpcContextValue = { rpc: new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader }), connected: true, authReady: true };
    const list = await cookieCall<{ spaces: { space_id: string }[] }>(qn, 'list_spaces', { limit: 10, offset: 0 });
    const space = list.spaces[0]!.space_id;
    const posts = await cookieCall<{ items: { content_id: string; title: string }[] }>(qn, 'list_space_posts', { space_id: space, limit: 10, offset: 0 });
    const idOf = (title: string) => posts.items.find((p) => p.title === title)!.content_id;
    return { context, space, idOf };
  };

  it('shows its newest edit as current, and counts every edit in its history', async () => {
    const { context, space, idOf } = await longSpace();
    const pageId = idOf('Long page');
    renderAt(context, `/ns/${space}/page/${pageId}`);
    await waitFor(() => expect(document.querySelector('.wiki-content')?.textContent).toBe('Text of edit 618'), { timeout: 30_000 });
    expect(document.body.textContent).toContain('310 revisions');
  }, 120_000);

  it('a page edited by another: "Last edited" names that editor; rows older than a week keep their hour and minute', async () => {
    const { context, space, idOf } = await longSpace();
    const route = `/ns/${space}/page/${idOf('Quiet page')}`;
    const clock = /\b\d{1,2}:\d{2}\b/;
    renderAt(context, route);
    await waitFor(() => expect(document.querySelector('.wiki-content')?.textContent).toBe('Read now and then'), { timeout: 30_000 });
    await waitFor(() => expect(document.body.textContent).toMatch(/Last edited .+ by Grace/), { timeout: 30_000 });
    cleanup();
    renderAt(context, `${route}/history`);
    await waitFor(() => expect(document.querySelectorAll('.wiki-history-row')).toHaveLength(2), { timeout: 30_000 });
    for (const time of document.querySelectorAll('.wiki-history-time')) expect(time.textContent).toMatch(clock);
    cleanup();
    renderAt(context, `${route}/discuss`);
    await waitFor(() => expect(document.querySelectorAll('.wiki-comment')).toHaveLength(2), { timeout: 30_000 });
    for (const time of document.querySelectorAll('.wiki-comment-head .kv-muted')) expect(time.textContent).toMatch(clock);
  }, 120_000);

  it('resolves a link to a page beyond the first 500 of its namespace', async () => {
    const { context, space, idOf } = await longSpace();
    renderAt(context, `/ns/${space}/page/${idOf('Links')}`);
    await waitFor(() => expect(document.querySelector('.wiki-content a')?.className).toBe('wiki-link'), { timeout: 30_000 });
    expect(document.querySelector('.wiki-content a')?.getAttribute('href')).toMatch(new RegExp(`^/ns/${space}/page/sha256(%3A|:)[0-9a-f]{64}$`));
  }, 120_000);

  it('draws its history a page of rows at a time, the newest first', async () => {
    const { context, space, idOf } = await longSpace();
    renderAt(context, `/ns/${space}/page/${idOf('Long page')}/history`);
    const rows = () => document.querySelectorAll('.wiki-history-row');
    await waitFor(() => expect(rows()).toHaveLength(HISTORY_PAGE), { timeout: 30_000 });
    expect(rows()[0]!.textContent).toContain('edit 618');
    // 310 edits and the first version.
    fireEvent.click(await screen.findByRole('button', { name: `Show older revisions (${311 - HISTORY_PAGE} more)` }, { timeout: 20_000 }));
    expect(rows()).toHaveLength(2 * HISTORY_PAGE);
    for (let n = 2; n * HISTORY_PAGE < 311; n++) fireEvent.click(screen.getByRole('button', { name: /^Show older revisions/ }));
    expect(rows()).toHaveLength(311);
    expect(rows()[310]!.textContent).toContain('Original page created');
    expect(screen.queryByRole('button', { name: /^Show older revisions/ })).toBeNull();
  }, 120_000);

  it('a discussion shows every comment of its page, however many newer replies the namespace holds', async () => {
    const { context, space, idOf } = await longSpace();
    for (const [title, count] of [
      ['Quiet page', '2 comments on this page'],
      ['Long page', '310 comments on this page'],
    ] as const) {
      renderAt(context, `/ns/${space}/page/${idOf(title)}/discuss`);
      await waitFor(() => expect(screen.getByText(/comments? on this page/).textContent).toBe(count), { timeout: 30_000 });
      cleanup();
    }
  }, 120_000);
});

describe('states without the node', () => {
  it('before the node first answers the lists say they are loading, never that there is nothing', () => {
    renderAt({ rpc: null, connected: false }, '/', true);
    expect(screen.getByText('Loading namespaces...')).toBeTruthy();
    expect(screen.getByText('Loading recent changes...')).toBeTruthy();
    expect(document.querySelector('.wiki-sidebar')?.textContent).toContain('Loading...');
    expect(document.body.textContent).not.toContain('No namespaces');
  });

  it('shows failures in place', async () => {
    const { rpc } = scripted({
      list_spaces: () => {
        throw new Error('RPC Error -32000: store locked');
      },
    });
    renderAt({ rpc, connected: true, authReady: true }, '/');
    await waitFor(() => expect(screen.getByText('Failed to load namespaces: RPC Error -32000: store locked')).toBeTruthy());
    expect(screen.getByText('Failed to load recent changes: RPC Error -32000: store locked')).toBeTruthy();
  });

  it('reads the namespaces again 4 s after asking for a missing name, and asks once', async () => {
    vi.useFakeTimers();
    let named = false;
    const node = scripted({
      list_spaces: () => ({ spaces: [{ space_id: 'sp1a', class: 'app', app: named ? 'wiki' : null, name: named ? 'Found' : null, post_count: 0, last_activity: null }], total: 1 }),
      resolve_space_name: () => {
        named = true;
        return {};
      },
      list_space_content: () => ({ items: [] }),
    });
    renderAt({ rpc: node.rpc, connected: true, authReady: true }, '/');
    await elapse(0);
    expect(node.count('resolve_space_name')).toBe(1);
    expect(screen.getByText('No namespaces yet')).toBeTruthy();
    await elapse(3_900);
    expect(screen.queryByText('Found')).toBeNull();
    await elapse(200);
    expect(screen.getByText('Found')).toBeTruthy();
    expect(node.count('resolve_space_name')).toBe(1);
  });
});

describe('sorting pages', () => {
  it('keeps the node order for equal keys and collates titles by the locale', () => {
    const page = (id: string, title: string, createdAt: number, lastEdited: number) => ({
      id, namespaceId: 'n', title, content: '', authorAddress: 'a', createdAt, lastEdited, revisionCount: 0, decayProbability: 0,
    });
    const pages = [page('1', 'b', 5, 1), page('2', 'B', 5, 9), page('3', 'a', 7, 1)];
    expect(sortPages(pages, 'title').map((p) => p.id)).toEqual(['3', '1', '2']);
    expect(sortPages(pages, 'date').map((p) => p.id)).toEqual(['3', '1', '2']);
    expect(sortPages(pages, 'activity').map((p) => p.id)).toEqual(['2', '1', '3']);
  });
});
