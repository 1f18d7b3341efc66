// @vitest-environment jsdom
import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { KorvalentRpc } from '../../rpc/rpc';
import type { ContentResult } from '../../types/node';
import { afterAll, afterEach, beforeEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { cookieCall, startQn, type RunningNode } from '../../testing/qn';

import { connect, contentItem, elapse, held, scripted, type Script, resetReads } from './contentTestKit';
import { createContentReads } from '.';
import { CLIENT_PROFILES } from '../../testing/clientProfiles';

vi.mock('../../providers/RpcProvider', async (original) => (await import('./contentTestKit')).rpcDouble(original));

const { useThread } = createContentReads(CLIENT_PROFILES.forum.contentReads!);

beforeEach(() => resetReads());

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const content = contentItem;
const notFound = () => {
  throw new Error('RPC Error -32001: Content not found');
};

describe('against the stand-in node', () => {
  let qn: RunningNode;
  beforeAll(async () => {
    qn = await startQn({
      fixture: {
        spaces: [{ name: 'General' }],
        posts: [{ ref: 'away', space: 'General', title: 'Away', body: 'fetched later', held: 'body' }],
      },
    });
  }, 60_000);
  afterAll(async () => {
    await qn?.stop();
  });

  it('fetches a body the node holds back instead of showing the thread empty', async () => {
    const { spaces } = await cookieCall<{ spaces: { space_id: string }[] }>(qn, 'list_spaces', {});
    const { items } = await cookieCall<{ items: ContentResult[] }>(qn, 'list_space_posts', { space_id: spaces[0]!.space_id });
    const id = items[0]!.content_id;
    const rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
    const call = vi.spyOn(rpc, 'call');
    connect(rpc);
    const { result } = renderHook(() => useThread(id));
    await waitFor(() => expect(result.current.thread?.content).toContain('fetched later'), { timeout: 20_000 });
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect([result.current.fetching, result.current.error]).toEqual([false, null]);
    expect(call.mock.calls.map(([method]) => method)).toContain('request_content');
  }, 60_000);
});

describe('with a scripted node', () => {
  it.each<[string, Script, string | null, number]>([
    [
      'shows a thread found locally after one more read',
      { get_content: (() => { let n = 0; return () => (n++ ? content('sha256:a', 'here') : notFound()); })(), request_content: () => ({ status: 'found_locally' }) },
      null,
      2,
    ],
    ['reports a failed request_content', { get_content: notFound, request_content: () => { throw new Error('RPC Error -32603: x'); } }, 'Content not available locally or on network', 1],
    ['reports a failed read after found_locally', { get_content: notFound, request_content: () => ({ status: 'found_locally' }) }, 'Content not available locally or on network', 2],
    ['gives up after 30 polls', { get_content: notFound, request_content: () => ({ status: 'requested' }) }, 'Content not available on network after 30 seconds', 31],
    ['reports any other failure as it is', { get_content: () => { throw new Error('HTTP 500: Internal Server Error'); } }, 'HTTP 500: Internal Server Error', 1],
  ])('%s', async (_, script, error, reads) => {
    vi.useFakeTimers();
    const { rpc, count } = scripted(script);
    connect(rpc);
    const { result } = renderHook(() => useThread('sha256:a'));
    await elapse(0);
    if (reads > 2) {
      expect(result.current.fetching).toBe(true);
      await elapse(29_999);
      expect([result.current.loading, result.current.error]).toEqual([true, null]);
      await elapse(1);
    }
    expect(result.current.error).toBe(error);
    expect(result.current.thread?.content ?? null).toBe(error ? null : 'here');
    expect([result.current.loading, result.current.fetching]).toEqual([false, false]);
    expect(count('get_content')).toBe(reads);
  });

  it('ends a body that never arrives with the unavailable texts and the network error', async () => {
    vi.useFakeTimers();
    const { rpc, count } = scripted({ get_content: () => content('sha256:a', null), request_content: () => ({ status: 'requested' }) });
    connect(rpc);
    const { result } = renderHook(() => useThread('sha256:a'));
    await elapse(0);
    expect(result.current.thread?.title).toBe('(Loading from network...)');
    await elapse(30_000);
    expect(result.current.thread).toMatchObject({ title: '(Content unavailable)', content: '[Content unavailable - not found on network]' });
    expect([result.current.error, result.current.loading, count('get_content')]).toEqual([
      'Content not available on network after 30 seconds',
      false,
      31,
    ]);
  });

  it('drops the answer for an earlier id', async () => {
    const first = held<ContentResult>();
    const { rpc } = scripted({
      get_content: ({ content_id }) => (content_id === 'sha256:old' ? first.promise : content('sha256:new', 'new')),
    });
    connect(rpc);
    const { result, rerender } = renderHook(({ id }) => useThread(id), { initialProps: { id: 'sha256:old' } });
    rerender({ id: 'sha256:new' });
    await waitFor(() => expect(result.current.thread?.id).toBe('sha256:new'));
    first.resolve(content('sha256:old', 'old'));
    await new Promise((r) => setTimeout(r, 10));
    expect(result.current.thread?.id).toBe('sha256:new');
  });
});
