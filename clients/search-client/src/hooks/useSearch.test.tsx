// The results engine over the real stand-in (paging to the end, failures as
// text) and with answers held back to order them (the races).
import { act, cleanup, waitFor } from '@testing-library/react';
import { KorvalentRpc, type NodeCaller, type SearchResult } from 'korvalent-frontend';
import { startQn, TestRpcProvider, type RunningNode } from 'korvalent-frontend/testing';
import type { ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import type { SearchPage, SearchParams } from '../lib/search.ts';
import { useSearch, type UseSearchOptions } from './useSearch.ts';
import { renderHook } from '../testing/render';

let qn: RunningNode;
let rpc: KorvalentRpc;

beforeAll(async () => {
  qn = await startQn({
    fixture: {
      spaces: [{ name: 'Garden' }],
      posts: Array.from({ length: 45 }, (_, i) => ({ ref: `p${i}`, space: 'Garden', title: `Zucchini note ${i}`, body: 'zucchini grows fast' })),
    },
  });
  rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
}, 60_000);
afterAll(async () => {
  await qn?.stop();
});
afterEach(() => cleanup());

function render(options: UseSearchOptions = {}, connected = true) {
  const wrapper = ({ children }: { children?: ReactNode }) => <TestRpcProvider value={{ rpc, connected }}>{children}</TestRpcProvider>;
  return renderHook(() => useSearch(options), { wrapper });
}

describe('useSearch over the stand-in', () => {
  it('pages through 45 matches at offsets 0, 20 and 40, then offers nothing more', async () => {
    const searched: string[] = [];
    const { result } = render({ onSearched: (t) => searched.push(t) });
    await act(() => result.current.search('  zucchini  '));
    expect(result.current).toMatchObject({ query: 'zucchini', total: 45, offset: 0, page: 1, hasMore: true, error: null });
    expect(result.current.results).toHaveLength(20);
    expect(searched).toEqual(['zucchini']);
    await act(async () => void (await result.current.loadMore()));
    expect(result.current).toMatchObject({ offset: 20, page: 2, hasMore: true });
    await act(async () => void (await result.current.loadMore()));
    expect(result.current).toMatchObject({ offset: 40, page: 3, hasMore: false });
    expect(result.current.results).toHaveLength(45);
    expect(new Set(result.current.results.map((r) => r.id)).size).toBe(45);
    let more = true;
    await act(async () => void (more = await result.current.loadMore()));
    expect(more).toBe(false);
    expect(result.current.offset).toBe(40);
  });

  it('shows the node\'s refusal of an overlong query as text, and a blank text clears', async () => {
    const { result } = render();
    await act(() => result.current.search('x'.repeat(10_000)));
    expect(result.current.error).toMatch(/at most 1000 characters/);
    expect(result.current.error).not.toMatch(/fts5|syntax/i);
    expect(result.current.results).toEqual([]);
    await act(() => result.current.search('"(zucchini* OR NEAR:"'));
    expect(result.current.error).toBeNull();
    // Filters that contradict each other find nothing, and say nothing is wrong.
    await act(() => result.current.search('zucchini after:2030-01-01 before:2020-01-01 replies:>3 replies:<2'));
    expect(result.current).toMatchObject({ error: null, total: 0, results: [] });
    await act(() => result.current.search('   '));
    expect(result.current).toMatchObject({ query: '', parsedQuery: null, total: 0, results: [] });
  });

  it('without a connection says so and holds no query', async () => {
    const { result } = render({}, false);
    await act(() => result.current.search('zucchini'));
    expect(result.current).toMatchObject({ error: 'Not connected to node', query: '' });
  });

  it('runs again from the first page when the tab changes, without a history entry', async () => {
    const searched: string[] = [];
    const { result } = render({ onSearched: (t) => searched.push(t) });
    await act(() => result.current.search('zucchini'));
    await act(async () => void (await result.current.loadMore()));
    act(() => result.current.setActiveTab('users'));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current).toMatchObject({ activeTab: 'users', offset: 0, total: 0, hasMore: false });
    expect(searched).toEqual(['zucchini']);
  });
});

/** A wrapper whose answers the test releases, one per request, in any order. */
function heldAnswers() {
  const pending: { params: SearchParams; release(page: Partial<SearchPage>): void }[] = [];
  const searchFn = (_: NodeCaller, params: SearchParams) =>
    new Promise<SearchPage>((resolve) => {
      pending.push({
        params,
        release: (page) => resolve({ results: [], total: 0, took_ms: 1, nodeCount: 0, nodeTotal: 0, dropped: 0, next: null, ...page }),
      });
    });
  return { pending, searchFn };
}

const thread = (id: string): SearchResult => ({
  id,
  type: 'thread',
  score: 1,
  highlights: {},
  data: { contentId: id, spaceId: 'sp1x', title: id, body: '', authorId: 'a', createdAt: 1, lastEngagement: 1, replyCount: 0, reactionCount: 0, hasMedia: false },
});
/** A page of `n` results at `offset`: the next one follows a full page the node's total goes beyond. */
const page = (prefix: string, n: number, nodeTotal: number, offset = 0): Partial<SearchPage> => ({
  results: Array.from({ length: n }, (_, i) => thread(`${prefix}${i}`)),
  total: nodeTotal,
  nodeCount: n,
  nodeTotal,
  next: n === 20 && offset + n < nodeTotal ? offset + n : null,
});

describe('useSearch races', () => {
  it('shows the newer search even when the older answer comes last', async () => {
    const held = heldAnswers();
    const { result } = render({ searchFn: held.searchFn });
    let first!: Promise<void>, second!: Promise<void>;
    act(() => void (first = result.current.search('cats')));
    act(() => void (second = result.current.search('dogs')));
    await act(async () => {
      held.pending[1].release(page('dog', 3, 3));
      await second;
      held.pending[0].release(page('cat', 5, 5));
      await first;
    });
    expect(result.current.results.map((r) => r.id)).toEqual(['dog0', 'dog1', 'dog2']);
    expect(result.current.query).toBe('dogs');
  });

  it('never appends a page of an earlier search to a newer one', async () => {
    const held = heldAnswers();
    const { result } = render({ searchFn: held.searchFn });
    let run!: Promise<unknown>;
    act(() => void (run = result.current.search('cats')));
    await act(async () => {
      held.pending[0].release(page('cat', 20, 60));
      await run;
    });
    let more!: Promise<boolean>;
    act(() => void (more = result.current.loadMore()));
    expect(held.pending[1].params.offset).toBe(20);
    act(() => void (run = result.current.search('dogs')));
    await act(async () => {
      held.pending[2].release(page('dog', 2, 2));
      await run;
      held.pending[1].release(page('latecat', 20, 60));
      expect(await more).toBe(false);
    });
    expect(result.current.results.map((r) => r.id)).toEqual(['dog0', 'dog1']);
    expect(result.current.hasMore).toBe(false);
  });

  it('keeps the shown results when a further page fails, with its text', async () => {
    const failing = async (_: NodeCaller, params: SearchParams): Promise<SearchPage> => {
      if (params.offset > 0) throw new Error('RPC Error -32000: busy');
      return page('cat', 20, 40) as SearchPage;
    };
    const { result } = render({ searchFn: failing });
    await act(() => result.current.search('cats'));
    await act(async () => void (await result.current.loadMore()));
    expect(result.current.error).toBe('RPC Error -32000: busy');
    expect(result.current.results).toHaveLength(20);
    expect(result.current.hasMore).toBe(true);
  });

  it.each<[string, () => Error, string]>([
    ['cannot be reached', () => new TypeError('Load failed'), 'The node is not running: it cannot be reached.'],
    ['does not answer in time', () => new DOMException('Fetch is aborted', 'AbortError'), 'The node did not answer in time.'],
  ])('a node that %s is said so, not in the engine\'s words', async (_, failure, text) => {
    const { result } = render({ searchFn: async () => Promise.reject(failure()) });
    await act(() => result.current.search('cats'));
    expect(result.current).toMatchObject({ error: text, canRetry: true });
  });

  it('a re-run that fails shows its failure with Retry in the results\' place, and no pager', async () => {
    let down = false;
    const flaky = async (_: NodeCaller, params: SearchParams): Promise<SearchPage> => {
      if (down) throw new Error('RPC Error -32000: busy');
      return page(params.sortBy, 20, 60, params.offset) as SearchPage;
    };
    const { result } = render({ searchFn: flaky });
    await act(() => result.current.search('cats'));
    expect(result.current).toMatchObject({ hasMore: true, canRetry: false });
    down = true;
    act(() => result.current.setSortBy('recent'));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current).toMatchObject({ error: 'RPC Error -32000: busy', results: [], total: 0, hasMore: false, canRetry: true });
    // Nothing of the list before is left to page.
    expect(await act(() => result.current.loadMore())).toBe(false);
    down = false;
    act(() => result.current.retry());
    await waitFor(() => expect(result.current.results).toHaveLength(20));
    expect(result.current).toMatchObject({ error: null, sortBy: 'recent', hasMore: true, canRetry: false });
    expect(result.current.results[0]!.id).toBe('recent0');
  });
});
