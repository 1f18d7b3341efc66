// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { getNodeQueryClient, nodeKeys } from '../../reads/nodeQueries';
import { KorvalentRpc } from '../../rpc/rpc';
import type { SpaceContentResult } from '../../types/node';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { cookieCall, startQn, type RunningNode } from '../../testing/qn';

import { connect, contentItem, double, elapse, held, scripted, resetReads } from './contentTestKit';
import { createContentReads } from '.';
import { CLIENT_PROFILES } from '../../testing/clientProfiles';

vi.mock('../../providers/RpcProvider', async (original) => (await import('./contentTestKit')).rpcDouble(original));

const { useSpaceThreads } = createContentReads(CLIENT_PROFILES.forum.contentReads!);

beforeEach(() => {
  resetReads();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const post = contentItem;
const titles = (threads: { title: string }[]) => threads.map((thread) => thread.title);

describe('against the stand-in node', () => {
  let qn: RunningNode;
  beforeAll(async () => {
    qn = await startQn({
      fixture: {
        spaces: [{ name: 'General' }],
        posts: [
          { ref: 'here', space: 'General', title: 'Here', body: 'stored', created_at: 1_700_000_000 },
          { ref: 'away', space: 'General', title: 'Away', body: 'fetched later', created_at: 1_700_000_100, held: 'body' },
        ],
      },
    });
  }, 60_000);
  afterAll(async () => {
    await qn?.stop();
  });

  it('lists a held body as loading and shows it once request_content brought it', async () => {
    const { spaces } = await cookieCall<{ spaces: { space_id: string; name: string }[] }>(qn, 'list_spaces', {});
    const general = spaces.find((space) => space.name === 'General')!.space_id;
    const rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
    const call = vi.spyOn(rpc, 'call');
    connect(rpc);
    const { result } = renderHook(() => useSpaceThreads(general));
    await waitFor(() => expect(result.current.threads).toHaveLength(2), { timeout: 20_000 });
    const away = () => result.current.threads.find((thread) => thread.createdAt === 1_700_000_100)!;
    expect(away().content).toBe('');
    expect(result.current.fetching).toBe(true);
    await waitFor(() => expect(away().content).toContain('fetched later'), { timeout: 20_000 });
    await waitFor(() => expect(result.current.fetching).toBe(false));
    expect(call.mock.calls.filter(([method]) => method === 'request_content')).toEqual([
      ['request_content', { content_id: away().id }],
    ]);
  }, 60_000);
});

describe('with a scripted node', () => {
  it('polls 15 times for a body that never comes, then shows it unavailable', async () => {
    vi.useFakeTimers();
    const items = [post('sha256:gone', null), ...Array.from({ length: 6 }, (_, i) => post(`sha256:${i}`, `body ${i}`))];
    const { rpc, calls, count } = scripted({
      list_space_posts: () => ({ items, total: 0 }),
      request_content: () => {
        throw new Error('RPC Error -32603: no peers');
      },
    });
    connect(rpc);
    const { result } = renderHook(() => useSpaceThreads('sp1x', { offset: 50, limit: 10 }));
    await elapse(0);
    expect(calls[0]).toEqual(['list_space_posts', { space_id: 'sp1x', limit: 10, offset: 50, sort: 'recent' }]);
    expect(result.current.total).toBe(7);
    expect(result.current.loading).toBe(false);
    expect(titles(result.current.threads)[0]).toBe('(Loading from network...)');
    expect(result.current.fetching).toBe(true);
    await elapse(15 * 2_000 - 1);
    expect(count('list_space_posts')).toBe(15);
    expect(result.current.fetching).toBe(true);
    await elapse(1);
    expect(count('list_space_posts')).toBe(17);
    expect(result.current.fetching).toBe(false);
    expect(result.current.threads[0]).toMatchObject({
      title: '(Content unavailable)',
      content: '[Content unavailable - not found on network]',
    });
    expect(count('request_content')).toBe(1);
    const warned = vi.mocked(console.warn).mock.calls.map((args) => args.slice(1));
    expect(warned).toContainEqual(['[useSpaceThreads] Failed to request', 'sha256:gone', 'RPC Error -32603: no peers']);
  });

  it('shows a cached page at once and refreshes it 100 ms later without loading', async () => {
    vi.useFakeTimers();
    let body = 'first';
    const { rpc, count } = scripted({ list_space_posts: () => ({ items: [post('sha256:a', body)], total: 1 }) });
    connect(rpc);
    renderHook(() => useSpaceThreads('sp1x'));
    await elapse(0);
    expect(getNodeQueryClient().getQueryData(nodeKeys.threads('sp1x', 0, 50))).toMatchObject({ total: 1 });
    body = 'second';
    const again = renderHook(() => useSpaceThreads('sp1x'));
    expect(titles(again.result.current.threads)).toEqual(['first']);
    expect(again.result.current.loading).toBe(false);
    await elapse(99);
    expect(count('list_space_posts')).toBe(1);
    await elapse(1);
    expect(count('list_space_posts')).toBe(2);
    expect(titles(again.result.current.threads)).toEqual(['second']);
    // The page cache lasts 2 minutes.
    await elapse(2 * 60_000 + 1);
    const late = renderHook(() => useSpaceThreads('sp1x'));
    expect(late.result.current.loading).toBe(true);
  });

  it('drops a recovery poll that answers after a newer read was shown', async () => {
    vi.useFakeTimers();
    const slowPoll = held<SpaceContentResult>();
    let reads = 0;
    const { rpc } = scripted({
      list_space_posts: () => {
        reads += 1;
        if (reads === 1) return { items: [post('sha256:a', null)], total: 1 };
        if (reads === 2) return slowPoll.promise;
        return { items: [post('sha256:a', 'arrived')], total: 1 };
      },
      request_content: () => ({ status: 'requested' }),
    });
    connect(rpc);
    const { result } = renderHook(() => useSpaceThreads('sp1x'));
    await elapse(2_000);
    expect(reads).toBe(2);
    act(() => result.current.refetch());
    await elapse(0);
    expect(titles(result.current.threads)).toEqual(['arrived']);
    slowPoll.resolve({ items: [post('sha256:a', null)], total: 1 });
    await elapse(0);
    expect(titles(result.current.threads)).toEqual(['arrived']);
  });

  it('stops the polls of a page it no longer shows', async () => {
    vi.useFakeTimers();
    const { rpc, calls } = scripted({
      list_space_posts: ({ space_id }) => ({ items: [post(`sha256:${space_id as string}`, null)], total: 1 }),
      request_content: () => ({ status: 'requested' }),
    });
    connect(rpc);
    const { result, rerender } = renderHook(({ id }) => useSpaceThreads(id), { initialProps: { id: 'sp1old' } });
    await elapse(2_000);
    rerender({ id: 'sp1new' });
    await elapse(40_000);
    const old = calls.filter(([method, params]) => method === 'list_space_posts' && params.space_id === 'sp1old');
    expect(old).toHaveLength(2);
    expect(result.current.threads.map((thread) => thread.id)).toEqual(['sha256:sp1new']);
    expect(result.current.fetching).toBe(false);
  });

  it.each([
    [new Error('HTTP 502: Bad Gateway'), 'HTTP 502: Bad Gateway'],
    [new Error(''), 'Failed to fetch threads'],
  ])('reports a failed read as %s', async (failure, text) => {
    const { rpc } = scripted({
      list_space_posts: () => {
        throw failure;
      },
    });
    connect(rpc);
    const { result } = renderHook(() => useSpaceThreads('sp1x'));
    await waitFor(() => expect(result.current.error).toBe(text));
    expect(result.current.loading).toBe(false);
  });

  it('waits with its loading state while the client is not ready', async () => {
    const { rpc, count } = scripted({ list_space_posts: () => ({ items: [], total: 0 }) });
    double.context = { rpc, connected: false };
    const { result } = renderHook(() => useSpaceThreads('sp1x'));
    await act(async () => {});
    expect([result.current.loading, count('list_space_posts')]).toEqual([true, 0]);
    double.context = { rpc: null, connected: false };
    const none = renderHook(() => useSpaceThreads('sp1x'));
    await waitFor(() => expect(none.result.current.loading).toBe(false));
  });
});
