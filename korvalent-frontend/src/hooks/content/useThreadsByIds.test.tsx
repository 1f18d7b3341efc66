// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';


import { connect, contentItem, scripted, resetReads } from './contentTestKit';
import { createContentReads } from '.';
import { CLIENT_PROFILES } from '../../testing/clientProfiles';

vi.mock('../../providers/RpcProvider', async (original) => (await import('./contentTestKit')).rpcDouble(original));

const { useReactions, useThreadsByIds } = createContentReads(CLIENT_PROFILES.forum.contentReads!);

beforeEach(() => resetReads());

afterEach(cleanup);


describe('threads by ids', () => {
  it('keeps the order of the ids, skips the failing ones and reads equal lists once', async () => {
    const { rpc, count } = scripted({
      get_content: async ({ content_id }) => {
        if (content_id === 'sha256:bad') throw new Error('RPC Error -32001: Content not found');
        // The later id answers first.
        await new Promise((r) => setTimeout(r, content_id === 'sha256:a' ? 20 : 0));
        return contentItem(content_id as string, 'b');
      },
    });
    connect(rpc);
    const { result, rerender } = renderHook(({ ids }) => useThreadsByIds(ids), {
      initialProps: { ids: ['sha256:a', 'sha256:bad', 'sha256:b'] },
    });
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.threads.map((thread) => thread.id)).toEqual(['sha256:a', 'sha256:b']);
    rerender({ ids: ['sha256:a', 'sha256:bad', 'sha256:b'] });
    await act(async () => {});
    expect(count('get_content')).toBe(3);

    const empty = renderHook(() => useThreadsByIds([]));
    expect([empty.result.current.threads, empty.result.current.loading]).toEqual([[], false]);
    expect(count('get_content')).toBe(3);
  });
});

describe('reactions', () => {
  it('holds the counts by their view names, and a failure as its text', async () => {
    let fail = false;
    const { rpc } = scripted({
      get_reactions: () => {
        if (fail) throw new Error('');
        return { content_id: 'sha256:a', reactions: [{ emoji: '👍', reaction_type: 1, count: 2 }], total: 2 };
      },
    });
    connect(rpc);
    const { result } = renderHook(() => useReactions('sha256:a'));
    await waitFor(() => expect(result.current.reactions).toEqual({ reactions: [{ emoji: '👍', reactionType: 1, count: 2 }], total: 2 }));
    fail = true;
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    act(() => result.current.refetch());
    await waitFor(() => expect(result.current.error).toBe('Failed to fetch reactions'));
    expect(errors.mock.calls.map((args) => args.slice(1))).toContainEqual(['[Reactions] Fetch error:', 'Failed to fetch reactions']);
    errors.mockRestore();
  });
});
