// The client's views over the real stand-in: the search box's keys and its
// one request per pause, the history, the pager's walk, the result list's
// block list, and the hand-over inside the shell and alone.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { resetBlocklistStores, type SearchResult } from 'korvalent-frontend';
import { setEmbedded } from 'korvalent-frontend/testing';
import type { ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { SearchRoutes } from './App.tsx';
import { MainLayout } from './components/MainLayout.tsx';
import { SearchBar } from './components/SearchBar.tsx';
import { pageNumbers, Pagination, SearchResults } from './components/SearchResults.tsx';
import type { UseSearchValue } from './hooks/useSearch.ts';
import { HISTORY_KEY, readHistory, withEntry } from './hooks/useSearchHistory.ts';
import { render } from './testing/render';
import { onNode, standIn } from './testing/standIn';

let refs: Record<string, string>;
let space: string;

const node = standIn(
  {
    spaces: [{ name: 'Garden' }],
    posts: [
      { ref: 'cats', space: 'Garden', title: 'Cats in the garden', body: 'cats dig the beds' },
      { ref: 'catalog', space: 'Garden', title: 'Seed catalog', body: 'the catalog is out' },
    ],
    replies: [{ ref: 'reply', parent: 'cats', body: 'a net keeps cats out' }],
  },
  async (rpc) => {
    space = (await rpc.call('list_spaces', { limit: 10 })).spaces.find((s) => s.name === 'Garden')!.space_id;
    refs = {};
    for (const item of (await rpc.call('list_space_posts', { space_id: space, limit: 10 })).items) {
      refs[item.title?.startsWith('Cats') ? 'cats' : 'catalog'] = item.content_id;
    }
    refs.reply = (await rpc.call('get_replies', { content_id: refs.cats })).replies[0].content_id;
    // Searches asked of the node feed its suggestions.
    await rpc.call('search', { query: 'cats', limit: 1 });
    await rpc.call('search', { query: 'catalog', limit: 1 });
  },
);
const withNode = (children: ReactNode, path = '/', connected = true) => onNode(node.rpc, children, path, connected);

describe('SearchBar', () => {
  const field = () => screen.getByRole('combobox');
  const options = () => screen.queryAllByRole('option').map((o) => o.textContent);

  it('offers recent searches while short, the node\'s completions from two characters, and walks them with the keys', async () => {
    const searched: string[] = [];
    const calls = vi.spyOn(node.rpc, 'call');
    render(withNode(<SearchBar onSearch={(q) => searched.push(q)} history={['older', 'oldest']} />));
    fireEvent.change(field(), { target: { value: 'c' } });
    expect(options()).toEqual(['🕒older', '🕒oldest']);
    // Arrow Up with no selection takes the last entry.
    fireEvent.keyDown(field(), { key: 'ArrowUp' });
    expect(field().getAttribute('aria-activedescendant')).toBe('search-suggestion-1');
    fireEvent.keyDown(field(), { key: 'ArrowDown' });
    expect(field().getAttribute('aria-activedescendant')).toBe('search-suggestion-0');
    // Three keystrokes within the pause: one request, for the last text.
    fireEvent.change(field(), { target: { value: 'ca' } });
    fireEvent.change(field(), { target: { value: 'cat' } });
    fireEvent.change(field(), { target: { value: 'cats' } });
    await waitFor(() => expect(options().length).toBeGreaterThan(0));
    const asked = calls.mock.calls.filter(([m]) => m === 'search_suggest');
    expect(asked).toEqual([['search_suggest', { prefix: 'cats', limit: 8 }]]);
    expect(options().every((o) => o!.startsWith('🔍'))).toBe(true);
    // Tab puts the selected entry in the field without searching; Enter searches it.
    fireEvent.keyDown(field(), { key: 'ArrowDown' });
    const chosen = options()[0]!.slice(2);
    fireEvent.keyDown(field(), { key: 'Tab' });
    expect(field()).toHaveProperty('value', chosen);
    expect(searched).toEqual([]);
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(searched).toEqual([chosen]);
    expect(options()).toEqual([]);
  });

  it('searches the trimmed text, never a blank one; Escape closes; the clear button empties', () => {
    const searched: string[] = [];
    render(withNode(<SearchBar onSearch={(q) => searched.push(q)} history={['x1']} />));
    fireEvent.change(field(), { target: { value: '   ' } });
    fireEvent.keyDown(field(), { key: 'Escape' });
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(searched).toEqual([]);
    fireEvent.change(field(), { target: { value: '  rust  ' } });
    fireEvent.submit(field().closest('form')!);
    expect(searched).toEqual(['rust']);
    fireEvent.click(screen.getByRole('button', { name: 'Clear search' }));
    expect(field()).toHaveProperty('value', '');
    expect(document.activeElement).toBe(field());
  });

  it('shows no error and no entries when the node has no completions to give (-32601)', async () => {
    const call = vi.spyOn(node.rpc, 'call').mockRejectedValueOnce(new Error('RPC Error -32601: Method not found'));
    render(withNode(<SearchBar onSearch={() => undefined} history={[]} />));
    fireEvent.change(field(), { target: { value: 'cats' } });
    // The refusal has come back and been taken in.
    await waitFor(() => expect(call).toHaveBeenCalled());
    await act(() => call.mock.results[0]!.value.catch(() => undefined));
    expect(options()).toEqual([]);
    expect(document.body.textContent).not.toMatch(/32601|not found/i);
  });
});

describe('history', () => {
  it('keeps one entry per text ignoring case, newest first, at most 20', () => {
    expect(withEntry(['cats', 'dogs'], 'Cats')).toEqual(['Cats', 'dogs']);
    const full = Array.from({ length: 20 }, (_, i) => `q${20 - i}`);
    expect(withEntry(full, 'q21')).toEqual(['q21', ...full.slice(0, 19)]);
    expect(withEntry(['a'], '   ')).toEqual(['a']);
  });

  it('reads what is stored, and nothing from what is not a list', () => {
    localStorage.setItem(HISTORY_KEY, '{"x":1}');
    expect(readHistory(HISTORY_KEY)).toEqual([]);
    localStorage.setItem(HISTORY_KEY, 'not json');
    expect(readHistory(HISTORY_KEY)).toBeNull();
  });

  it('adds a search made on the results page and shows it on the home page; the node\'s trending searches beside it', async () => {
    render(withNode(<SearchRoutes />, '/search?q=cats'));
    await screen.findByText(/^About \d+ results?/);
    expect(JSON.parse(localStorage.getItem(HISTORY_KEY)!)).toEqual(['cats']);
    cleanup();
    render(withNode(<SearchRoutes />, '/'));
    expect(await screen.findByText('Recent Searches')).toBeTruthy();
    expect(await screen.findByText('Suggested Searches')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Clear History' }));
    expect(screen.queryByText('Recent Searches')).toBeNull();
    expect(localStorage.getItem(HISTORY_KEY)).toBeNull();
  });

  it('without a connection the suggested searches are the recent ones', async () => {
    localStorage.setItem(HISTORY_KEY, JSON.stringify(['one', 'two']));
    render(withNode(<SearchRoutes />, '/', false));
    const suggested = (await screen.findByText('Suggested Searches')).closest('section')!;
    expect([...suggested.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['one', 'two']);
  });
});

const result = (id: string, author = 'aa'): SearchResult => ({
  id,
  type: 'thread',
  score: 1,
  highlights: {},
  data: { contentId: id, spaceId: space, title: `Title ${id}`, body: 'body', authorId: author, createdAt: 1_700_000_000, lastEngagement: 1, replyCount: 0, reactionCount: 0, hasMedia: false },
});

function fakeSearch(over: Partial<UseSearchValue>): UseSearchValue {
  return {
    results: [],
    total: 0,
    loading: false,
    error: null,
    took: 1234,
    query: 'q',
    parsedQuery: null,
    filters: {},
    activeTab: 'all',
    sortBy: 'relevance',
    offset: 0,
    dateRange: 'any',
    hasMore: false,
    page: 1,
    run: 1,
    search: async () => undefined,
    setActiveTab: () => undefined,
    setSortBy: () => undefined,
    setDateRange: () => undefined,
    loadMore: async () => true,
    retry: () => undefined,
    canRetry: false,
    ...over,
  };
}

describe('result list', () => {
  it.each<[number, number, (number | '...')[]]>([
    [1, 3, [1, 2, 3]],
    [5, 10, [1, '...', 4, 5, 6, '...', 10]],
    [1, 10, [1, 2, '...', 10]],
    [10, 10, [1, '...', 9, 10]],
    [3, 8, [1, 2, 3, 4, '...', 8]],
  ])('page %i of %i', (current, last, expected) => {
    expect(pageNumbers(current, last)).toEqual(expected);
  });

  it('loads the pages up to a chosen one, each after the previous arrived', async () => {
    const order: string[] = [];
    let release: (() => void) | null = null;
    const loadMore = () =>
      new Promise<boolean>((resolve) => {
        order.push('asked');
        release = () => {
          order.push('arrived');
          resolve(true);
        };
      });
    render(<Pagination page={1} total={45} onLoadMore={loadMore} />);
    expect(screen.getByText('Showing 20 of 45 results')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Page 3' }));
    await waitFor(() => expect(order).toEqual(['asked']));
    await act(async () => release!());
    await waitFor(() => expect(order).toEqual(['asked', 'arrived', 'asked']));
    await act(async () => release!());
    expect(order).toEqual(['asked', 'arrived', 'asked', 'arrived']);
  });

  it('shows the count, singular for one, and hides blocked authors while the count stays the node\'s', () => {
    const { rerender } = render(withNode(<SearchResults search={fakeSearch({ results: [result('a1')], total: 1 })} marks={{ terms: [], phrases: [] }} />));
    expect(screen.getByText(/^About 1 result/).textContent).toBe('About 1 result (1.23 seconds)');
    localStorage.setItem('korvalent-search-blocklist', JSON.stringify({ users: [{ id: 'bad', type: 'user', blockedAt: 1 }] }));
    resetBlocklistStores();
    rerender(withNode(<SearchResults search={fakeSearch({ results: [result('a1'), result('b1', 'bad')], total: 2 })} marks={{ terms: [], phrases: [] }} />));
    expect(screen.getByText(/^About 2 results/)).toBeTruthy();
    expect(screen.queryByText('Title b1')).toBeNull();
    expect(screen.getByText('Title a1')).toBeTruthy();
  });

  it('says nothing was found when the filters removed every result, and shows a failure as text', () => {
    render(withNode(<SearchResults search={fakeSearch({ results: [], total: 3, query: 'rust -java' })} marks={{ terms: [], phrases: [] }} />));
    expect(screen.getByText('No results found for "rust -java"')).toBeTruthy();
    cleanup();
    render(withNode(<SearchResults search={fakeSearch({ error: 'Search failed' })} marks={{ terms: [], phrases: [] }} />));
    expect(screen.getByRole('alert').textContent).toBe('!Search failed');
  });

  it.each<[string, unknown]>([
    ['text', 'yesterday'],
    ['no number', Number.NaN],
    ['past what a date holds', 1e16],
    ['missing', undefined],
  ])('a result whose time is %s shows its card without a time', (_, createdAt) => {
    const odd = { ...result('t1'), data: { ...result('t1').data, createdAt } } as SearchResult;
    const reply = { id: 'r1', type: 'reply', score: 1, highlights: {}, data: { contentId: 'r1', threadId: 't1', spaceId: space, body: 'A reply', authorId: 'aa', createdAt, reactionCount: 0 } } as unknown as SearchResult;
    render(withNode(<SearchResults search={fakeSearch({ results: [odd, reply], total: 2 })} marks={{ terms: [], phrases: [] }} />));
    expect(screen.getByText('Title t1')).toBeTruthy();
    expect(screen.getByText('A reply')).toBeTruthy();
    expect(document.querySelectorAll('.search-list time')).toHaveLength(0);
  });

  it('draws private content as a placeholder, never its ciphertext, and marks the query\'s words', () => {
    const secret = { ...result('p1'), data: { ...result('p1').data, title: 'Cats plan', body: '[PRIVATE:v1:c2VjcmV0]' } } as SearchResult;
    render(withNode(<SearchResults search={fakeSearch({ results: [secret], total: 1 })} marks={{ terms: ['cats'], phrases: [] }} />));
    expect(screen.getByText('This content is in a private space.')).toBeTruthy();
    expect(document.body.textContent).not.toContain('c2VjcmV0');
    expect(screen.getByText('Encrypted')).toBeTruthy();
    expect([...document.querySelectorAll('mark')].map((m) => m.textContent)).toEqual(['Cats']);
  });
});

describe('hand-over', () => {
  function navigations(): { client: string; path: string }[] {
    const got: { client: string; path: string }[] = [];
    window.addEventListener('message', (e: MessageEvent) => {
      const data = e.data as { type?: string; client: string; path: string };
      if (data?.type === 'KORVALENT_NAVIGATE') got.push({ client: data.client, path: data.path });
    });
    return got;
  }

  it('inside the shell asks for the forum\'s thread page and, on a cold start, returns home', async () => {
    setEmbedded(true);
    const got = navigations();
    render(withNode(<SearchRoutes />, `/thread/${refs.cats.replace('sha256:', '')}?space=${space}`));
    expect(screen.getByText('Opening post...')).toBeTruthy();
    await waitFor(() => expect(got).toEqual([{ client: 'forum', path: `/spaces/${space}/thread/${refs.cats}` }]));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/'));
  });

  it.each([
    ['a post', () => `/post/${refs.cats}`, () => `/thread/${refs.cats}`],
    ['a reply without its space', () => `/thread/${refs.reply}`, () => `/thread/${refs.cats}`],
  ])('opens %s in its thread within its space, asking the node where that is', async (_, from, to) => {
    setEmbedded(true);
    const got = navigations();
    render(withNode(<SearchRoutes />, from()));
    await waitFor(() => expect(got).toHaveLength(1));
    expect(got[0].client).toBe('forum');
    expect(got[0].path).toMatch(new RegExp(`^/spaces/sp1[a-z0-9]+${to().replace(/[$^]/g, '\\$&')}$`));
  });

  it('alone, without a forum address set, says so rather than going anywhere', async () => {
    const assign = vi.fn();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, assign } as Location);
    render(withNode(<SearchRoutes />, `/user/${'ab'.repeat(32)}`));
    expect(await screen.findByText('No forum address is set for opening results outside the desktop app.')).toBeTruthy();
    expect(assign).not.toHaveBeenCalled();
    // Set here, it opens the forum's profile page there.
    fireEvent.change(screen.getByLabelText('Forum address'), { target: { value: 'javascript:alert(1)' } });
    fireEvent.submit(screen.getByLabelText('Forum address').closest('form')!);
    expect(screen.getByText('Enter an http or https address.')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Forum address'), { target: { value: 'https://forum.example.org/' } });
    fireEvent.submit(screen.getByLabelText('Forum address').closest('form')!);
    await waitFor(() => expect(assign).toHaveBeenCalledWith(`https://forum.example.org/profile/${'ab'.repeat(32)}`));
  });

  it('a node that cannot find the post shows a failure', async () => {
    setEmbedded(true);
    render(withNode(<SearchRoutes />, `/post/${'0'.repeat(64)}`));
    expect(await screen.findByRole('alert')).toBeTruthy();
    expect(screen.getByText('Could not open this post')).toBeTruthy();
  });

  it('the Identity link shows only outside the shell', () => {
    render(withNode(<MainLayout />));
    expect(screen.getByRole('link', { name: 'Identity' })).toBeTruthy();
    cleanup();
    setEmbedded(true);
    render(withNode(<MainLayout />));
    expect(screen.queryByRole('link', { name: 'Identity' })).toBeNull();
  });
});
