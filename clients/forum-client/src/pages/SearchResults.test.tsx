import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { KeyboardNavigationProvider, KorvalentRpc, useKeyboardNavigation } from 'korvalent-frontend';
import { useLayoutEffect, type ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { connect, double, held, scripted, resetReads, startQn, TestRpcProvider, type RunningNode } from 'korvalent-frontend/testing';
import { SearchBox } from '../components/SearchBox';
import { SearchResults } from './SearchResults';
import { render } from '../testing/render';

function Where(): ReactNode {
  const { pathname, search } = useLocation();
  return <p data-testid="where">{pathname + search}</p>;
}

const STALE_ROW = '/spaces/sp1elsewhere/thread/sha256:stale';

/** A list page as the space view is one: its rows are the keyboard's items. */
function ListPage(): ReactNode {
  const { setItems } = useKeyboardNavigation();
  useLayoutEffect(() => setItems([STALE_ROW]), [setItems]);
  return <p>A list</p>;
}

function show(entry: string) {
  return render(
    <TestRpcProvider value={double.context}>
      <MemoryRouter initialEntries={[entry]} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
        <KeyboardNavigationProvider>
          <SearchBox />
          <Routes>
            <Route path="/search" element={<SearchResults />} />
            <Route path="/list" element={<ListPage />} />
            <Route path="*" element={null} />
          </Routes>
          <Where />
        </KeyboardNavigationProvider>
      </MemoryRouter>
    </TestRpcProvider>,
  );
}

const key = (k: string) => act(() => void fireEvent.keyDown(window, { key: k }));

const where = () => screen.getByTestId('where').textContent;
const results = () => screen.findByRole('list', { name: 'Search results' }, { timeout: 20_000 });
const links = (list: HTMLElement) =>
  within(list)
    .getAllByRole('link')
    .map((a) => [a.querySelector('.forum-search-kind')!.textContent, a.querySelector('.forum-search-card-title')!.textContent, a.getAttribute('href')]);

beforeEach(() => {
  resetReads();
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('the search page against the stand-in node', () => {
  let qn: RunningNode;
  const refs: Record<string, string> = {};
  let space = '';

  beforeAll(async () => {
    qn = await startQn({
      fixture: {
        spaces: [{ name: 'Gardening' }, { name: 'Tomato Growers' }],
        posts: [
          { ref: 'blight', space: 'Gardening', title: 'Tomato blight help', body: 'My tomato leaves have brown spots.' },
          { ref: 'evil', space: 'Gardening', title: '<img src=x onerror="window.__pwned=1">tomato', body: '<script>window.__pwned=2</script>' },
          { ref: 'welcome', space: 'Tomato Growers', title: 'Welcome', body: 'Say hello.' },
        ],
        replies: [{ ref: 'reply', parent: 'blight', body: 'Copper spray works on tomato blight.' }],
        profiles: [{ user: 'node', display_name: 'Tomato Fan', bio: 'Grows tomatoes.' }],
      },
    });
    for (const [, ref, id] of qn.output().matchAll(/qn: fixture (\S+) (\S+)/g)) refs[ref] = id;
    const rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
    connect(rpc);
    const listed = await rpc.call('list_spaces', { limit: 100, offset: 0 });
    space = listed.spaces.find((s) => s.name === 'Gardening')!.space_id;
  }, 60_000);
  afterAll(async () => {
    await qn?.stop();
  });

  it('lists spaces, people, threads and replies, each opening where it belongs', async () => {
    show('/search?q=tomato');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Search Results');
    expect(screen.getByText('Searching...')).toBeTruthy();
    const list = await results();
    expect(screen.getByText(/^Results for:/).textContent).toBe('Results for: "tomato" (5 found)');
    expect(screen.getByRole('searchbox', { name: 'Search query' })).toHaveProperty('value', 'tomato');
    const hrefs = Object.fromEntries(links(list).map(([kind, title, href]) => [`${kind} ${title}`, href]));
    const [, growers] = Object.entries(hrefs).find(([k]) => k === 'Space Tomato Growers')!;
    expect(growers).toMatch(/^\/spaces\/sp1[0-9a-z]+$/);
    expect(hrefs).toMatchObject({
      'User Tomato Fan': expect.stringMatching(/^\/profile\/[0-9a-f]{64}$/),
      'Thread Tomato blight help': `/spaces/${space}/thread/${refs.blight}`,
      'Reply Copper spray works on tomato blight.': `/spaces/${space}/thread/${refs.blight}/reply/${refs.reply}`,
    });
    // The stored body begins with the title; the card shows it once.
    const thread = within(list).getByText('Tomato blight help').closest('a')!;
    expect(thread.querySelector('.forum-search-excerpt')!.textContent).toBe('My tomato leaves have brown spots.');
    // One of a kind reads as one.
    expect(thread.querySelector('.forum-search-meta')!.textContent).toContain('Gardening1 reply');
    expect(thread.querySelector('.forum-search-meta')!.textContent).not.toContain('replies');
    expect(within(list).getByText('Tomato Growers').closest('a')!.querySelector('.forum-search-meta')!.textContent).toBe('1 thread');
    // Hostile text stays text.
    expect(within(list).getByText('<img src=x onerror="window.__pwned=1">tomato')).toBeTruthy();
    expect(within(list).getByText('<script>window.__pwned=2</script>')).toBeTruthy();
    expect(document.querySelector('main img, img[src="x"], .forum-search-page script')).toBeNull();
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
    // Browse Spaces sits under the results.
    const browse = screen.getByRole('region', { name: 'Browse Spaces' });
    expect((await within(browse).findByRole('link', { name: /Gardening/ }, { timeout: 20_000 })).textContent).toBe('Gardening2 posts');
    expect(within(browse).getByRole('link', { name: /Tomato Growers/ }).textContent).toBe('Tomato Growers1 post');

    fireEvent.click(within(list).getByText('Copper spray works on tomato blight.'));
    expect(where()).toBe(`/spaces/${space}/thread/${refs.blight}/reply/${refs.reply}`);
  }, 60_000);

  it.each(['/search', '/search?q=', '/search?q=%20%20%20'])('%s: the empty state with the focused input, then a search', async (entry) => {
    show(entry);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Search');
    expect(screen.getByText('Find threads across all spaces.')).toBeTruthy();
    expect(screen.getByText('Enter a search query above to find content')).toBeTruthy();
    const input = screen.getByRole('searchbox', { name: 'Search query' });
    expect(document.activeElement).toBe(input);
    expect(input.getAttribute('placeholder')).toBe('Search threads, topics, or keywords...');
    const button = screen.getByRole('button', { name: 'Search' });
    expect(button).toHaveProperty('disabled', true);
    fireEvent.change(input, { target: { value: '   ' } });
    expect(button).toHaveProperty('disabled', true);
    await screen.findByRole('link', { name: /^Gardening/ }, { timeout: 20_000 });

    fireEvent.change(input, { target: { value: '  copper spray ' } });
    fireEvent.click(button);
    const list = await results();
    expect(screen.getByText(/^Results for:/).textContent).toBe('Results for: "copper spray" (1 found)');
    expect(links(list)).toEqual([['Reply', 'Copper spray works on tomato blight.', `/spaces/${space}/thread/${refs.blight}/reply/${refs.reply}`]]);
    // The form on the results page is not focused and can search again.
    expect(document.activeElement).not.toBe(screen.getByRole('searchbox', { name: 'Search query' }));
  }, 60_000);

  it("keeps the header's box with the page's query, and the keyboard walks this query's results only", async () => {
    show('/list');
    const header = screen.getByPlaceholderText('Search (Press / to focus)');
    fireEvent.change(header, { target: { value: 'zzz-nothing' } });
    fireEvent.submit(header);
    expect(await screen.findByText('No results found for "zzz-nothing"', undefined, { timeout: 20_000 })).toBeTruthy();
    // No row of the list page before is opened from here.
    key('Enter');
    expect(where()).toBe('/search?q=zzz-nothing');

    const page = screen.getByRole('searchbox', { name: 'Search query' });
    fireEvent.change(page, { target: { value: 'tomato' } });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    let list = await results();
    expect(header).toHaveProperty('value', 'tomato');
    const selected = () => list.querySelector('[aria-current="true"] a')?.getAttribute('href');
    expect(selected()).toBe(links(list)[0]![2]);
    key('j');
    key('j');
    expect(selected()).toBe(links(list)[2]![2]);

    fireEvent.change(screen.getByRole('searchbox', { name: 'Search query' }), { target: { value: 'copper spray' } });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    await waitFor(() => expect(screen.getByText(/^Results for:/).textContent).toBe('Results for: "copper spray" (1 found)'), {
      timeout: 20_000,
    });
    list = await results();
    expect(header).toHaveProperty('value', 'copper spray');
    // The new list starts at its first result, which Enter opens.
    const copper = `/spaces/${space}/thread/${refs.blight}/reply/${refs.reply}`;
    expect(selected()).toBe(copper);
    key('Enter');
    expect(where()).toBe(copper);
    // Off the results, the header no longer holds their query.
    expect(header).toHaveProperty('value', '');
  }, 60_000);

  it('keeps what was typed in the header and not sent when the results are left', async () => {
    show('/search?q=tomato');
    const list = await results();
    const header = screen.getByPlaceholderText('Search (Press / to focus)');
    expect(header).toHaveProperty('value', 'tomato');
    fireEvent.change(header, { target: { value: 'tomato seedlings' } });
    fireEvent.click(within(list).getByText('Tomato blight help'));
    expect(where()).toBe(`/spaces/${space}/thread/${refs.blight}`);
    expect(header).toHaveProperty('value', 'tomato seedlings');
  }, 60_000);

  it('says when nothing matches, and a hostile query is text', async () => {
    const query = '<b onmouseover=alert(1)>zzz</b>';
    show(`/search?q=${encodeURIComponent(query)}`);
    expect(await screen.findByText(`No results found for "${query}"`, undefined, { timeout: 20_000 })).toBeTruthy();
    expect(screen.getByText('Try different keywords or browse spaces below')).toBeTruthy();
    expect(screen.getByText(/^Results for:/).textContent).toBe(`Results for: "${query}" (0 found)`);
    expect(document.querySelector('.forum-search-page b')).toBeNull();
    expect(await screen.findByRole('link', { name: /^Gardening/ }, { timeout: 20_000 })).toBeTruthy();
  }, 60_000);
});

const SPACES = { spaces: [{ space_id: 'sp1garden', name: 'Gardening', class: 'social', post_count: 2 }] };

describe('the search page with nodes the stand-in cannot play', () => {
  it('a node without the search method: the failure, and the spaces stay', async () => {
    connect(scripted({ list_spaces: () => SPACES }).rpc);
    show('/search?q=tomato');
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Search failed: Feature not availableThis feature may not be supported by your node',
    );
    expect(screen.getByText(/^Results for:/).textContent).toBe('Results for: "tomato"');
    expect(await screen.findByRole('link', { name: /^Gardening/ })).toBeTruthy();
  });

  it('a node that is down: waiting, never "No results"', () => {
    double.context = { rpc: null, connected: false };
    show('/search?q=tomato');
    expect(screen.getByText('Waiting for the node connection...')).toBeTruthy();
    expect(screen.queryByText(/No results found/)).toBeNull();
    expect(screen.getByRole('region', { name: 'Browse Spaces' }).textContent).toContain('No spaces available. Connect to a node with synced content.');
  });

  it('results with missing fields are drawn, those that cannot be routed without a link', async () => {
    connect(
      scripted({
        list_spaces: () => SPACES,
        search: () => ({
          results: [{ id: 'a'.repeat(64), type: 'thread', data: { spaceId: 'sp1garden', contentId: 'a'.repeat(64) } }, { type: 'reply' }, {}, null],
        }),
      }).rpc,
    );
    show('/search?q=tomato');
    const list = await results();
    expect(links(list)).toEqual([['Thread', 'Untitled', `/spaces/sp1garden/thread/sha256:${'a'.repeat(64)}`]]);
    expect(within(list).getAllByRole('listitem')).toHaveLength(3);
    expect(screen.getByText(/^Results for:/).textContent).toBe('Results for: "tomato" (3 found)');
  });

  it('an answer to an earlier query never shows under a later one', async () => {
    const pending: Record<string, (value: unknown) => void> = {};
    connect(
      scripted({
        list_spaces: () => SPACES,
        search: (p) => {
          const answer = held<unknown>();
          pending[String(p.query)] = answer.resolve;
          return answer.promise;
        },
      }).rpc,
    );
    show('/search?q=first');
    await waitFor(() => expect(pending.first).toBeDefined());
    const input = screen.getByRole('searchbox', { name: 'Search query' });
    fireEvent.change(input, { target: { value: 'second' } });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    await waitFor(() => expect(pending.second).toBeDefined());
    const hit = (title: string) => ({ results: [{ type: 'thread', data: { spaceId: 'sp1garden', contentId: 'b'.repeat(64), title } }], total: 1 });
    await act(async () => pending.first!(hit('Old answer')));
    expect(screen.getByText('Searching...')).toBeTruthy();
    await act(async () => pending.second!(hit('New answer')));
    expect(links(await results())).toEqual([['Thread', 'New answer', `/spaces/sp1garden/thread/sha256:${'b'.repeat(64)}`]]);
  });
});
