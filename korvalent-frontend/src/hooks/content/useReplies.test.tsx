// @vitest-environment jsdom
import { act, cleanup, renderHook } from '@testing-library/react';
import type { RpcReplyInfo } from '../../types/node';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { Reply } from '../../content/records';

import { connect, elapse, scripted, resetReads } from './contentTestKit';
import { createContentReads } from '.';
import { CLIENT_PROFILES } from '../../testing/clientProfiles';

vi.mock('../../providers/RpcProvider', async (original) => (await import('./contentTestKit')).rpcDouble(original));

const { useReplies } = createContentReads(CLIENT_PROFILES.forum.contentReads!);

beforeEach(() => resetReads());

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const T = 'sha256:thread';
const flat = (level: Reply[]): Reply[] => level.flatMap((reply) => [reply, ...flat(reply.children)]);

/**
 * A thread of `count` replies without bodies: five direct ones, the rest in
 * chains below them, listed deepest first. `arrives` tells whether the node
 * brings a body once it was asked for.
 */
function thread(count: number, arrives: (id: string) => boolean) {
  const entries: RpcReplyInfo[] = Array.from({ length: count }, (_, i) => ({
    content_id: `r${i}`,
    author_id: 'ab',
    body: '',
    parent_id: i < 5 ? T : `r${i - 5}`,
    created_at: (1_700_000_000 + i) * 1000,
    last_engagement: 0,
    depth: Math.floor(i / 5),
    child_count: 0,
  })).reverse();
  const fetched = new Set<string>();
  const node = scripted({
    get_replies: () => ({
      parent_id: T,
      total_count: count,
      replies: entries.map((entry) => (fetched.has(entry.content_id) ? { ...entry, body: `body of ${entry.content_id}` } : entry)),
    }),
    request_content: ({ content_id }) => {
      if (arrives(content_id as string)) fetched.add(content_id as string);
      return { status: 'requested' };
    },
  });
  const asked = () => node.calls.filter(([m]) => m === 'request_content').map(([, p]) => Number((p.content_id as string).slice(1)));
  return { ...node, asked };
}

describe('useReplies', () => {
  it('asks for missing bodies 20 at a time, shallowest first, until every one arrived', async () => {
    const node = thread(45, () => true);
    connect(node.rpc);
    const { result } = renderHook(() => useReplies(T));
    await elapse(0);
    expect(result.current.loading).toBe(false);
    expect(result.current.fetching).toBe(true);
    expect(node.asked().sort((a, b) => a - b)).toEqual(Array.from({ length: 20 }, (_, i) => i));
    expect(flat(result.current.replies).every((reply) => reply.bodyLoading)).toBe(true);
    await elapse(2_000);
    expect(node.asked()).toHaveLength(40);
    await elapse(4_000);
    expect(node.asked().sort((a, b) => a - b)).toEqual(Array.from({ length: 45 }, (_, i) => i));
    expect(result.current.fetching).toBe(false);
    expect(flat(result.current.replies).map((reply) => reply.content)).toEqual(
      expect.arrayContaining(['body of r0', 'body of r44']),
    );
    expect(flat(result.current.replies).some((reply) => reply.bodyLoading || reply.content.startsWith('['))).toBe(false);
  });

  it('marks a wave unavailable after 10 polls and then asks for the next one', async () => {
    const node = thread(25, (id) => id !== 'r0' && Number(id.slice(1)) < 20);
    connect(node.rpc);
    const { result } = renderHook(() => useReplies(T));
    await elapse(10 * 2_000);
    // The first wave waits for r0, which never comes; its deadline passed.
    expect(node.count('get_replies')).toBe(12);
    expect(node.asked()).toHaveLength(25);
    const r0 = () => flat(result.current.replies).find((reply) => reply.id === 'r0')!;
    expect([r0().content, r0().bodyLoading]).toEqual(['[Content unavailable - not found on network]', false]);
    expect(result.current.fetching).toBe(true);
    await elapse(10 * 2_000);
    expect(result.current.fetching).toBe(false);
    const unavailable = flat(result.current.replies).filter((reply) => reply.content.startsWith('[Content unavailable'));
    expect(unavailable.map((reply) => reply.id).sort()).toEqual(['r0', 'r20', 'r21', 'r22', 'r23', 'r24']);
    expect(node.count('get_replies')).toBe(23);
  });

  it('logs a refused request for a missing body with its id', async () => {
    const node = scripted({
      get_replies: () => ({ parent_id: T, total_count: 1, replies: [{ content_id: 'r0', author_id: 'ab', body: '', parent_id: T, created_at: 1, last_engagement: 0, depth: 0, child_count: 0 }] }),
      request_content: () => {
        throw new Error('RPC Error -32603: no peers');
      },
    });
    connect(node.rpc);
    const warned = vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderHook(() => useReplies(T));
    await elapse(0);
    expect(warned.mock.calls.map((args) => args.slice(1))).toContainEqual(['[Replies] Failed to request', 'r0', 'RPC Error -32603: no peers']);
    warned.mockRestore();
  });

  it.each([
    [new Error('HTTP 500: Internal Server Error'), 'HTTP 500: Internal Server Error'],
    [new Error(''), 'Failed to fetch replies'],
  ])('empties the tree when a read fails with %s', async (failure, text) => {
    let fail = false;
    const node = scripted({
      get_replies: () => {
        if (fail) throw failure;
        return { parent_id: T, total_count: 1, replies: [{ content_id: 'r', author_id: 'ab', body: 'x', parent_id: T, created_at: 1, last_engagement: 1, depth: 0, child_count: 0 }] };
      },
    });
    connect(node.rpc);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = renderHook(() => useReplies(T));
    await elapse(0);
    expect(result.current.replies).toHaveLength(1);
    fail = true;
    act(() => result.current.refetch());
    await elapse(0);
    expect([result.current.replies, result.current.error, result.current.loading]).toEqual([[], text, false]);
    expect(errors.mock.calls.map((args) => args.slice(1))).toContainEqual(['[Replies] Fetch error:', text]);
    errors.mockRestore();
  });
});
