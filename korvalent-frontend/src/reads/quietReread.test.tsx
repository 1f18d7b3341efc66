// @vitest-environment jsdom
// A background re-read under a view that shows a read layer's answer: the
// answer stays through a failure, a success replaces it, and an answer that
// a newer read stored meanwhile is not overwritten.
import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { useNodeRead } from '../hooks/content/nodeRead';
import { createNodeQueryClient } from './nodeQueries';
import { rereadQuietly } from './quietReread';

afterEach(cleanup);

const KEY = ['node', 'spaces', 'quiet-test'];

/** A read whose next answers the test gives: a value, an error, or a promise it settles later. */
function scriptedRead() {
  const next: (string | Error | Promise<string>)[] = [];
  let reads = 0;
  const read = async (): Promise<string> => {
    reads++;
    const answer = next.shift() ?? 'unchanged';
    if (answer instanceof Error) throw answer;
    return answer;
  };
  return { read, next, reads: () => reads };
}

function mounted(read: () => Promise<string>) {
  const client = createNodeQueryClient();
  const wrapper = ({ children }: { children?: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  const seen: boolean[] = [];
  const view = renderHook(
    () => {
      const state = useNodeRead<string>({ queryKey: KEY, read, ready: true, freshMs: 60_000, onMount: 'refresh' });
      seen.push(state.loading);
      return state;
    },
    { wrapper },
  );
  return { client, view, seen };
}

describe('a quiet re-read', () => {
  it('keeps the shown answer with no error through failures, and shows the next success without loading', async () => {
    const node = scriptedRead();
    node.next.push('first');
    const { client, view, seen } = mounted(node.read);
    await waitFor(() => expect(view.result.current.data).toBe('first'));
    seen.length = 0;

    node.next.push(new Error('node went away'), new Error('still away'));
    for (let i = 0; i < 2; i++) {
      await act(async () => expect(await rereadQuietly(client, KEY)).toBe('failed'));
      expect([view.result.current.data, view.result.current.error]).toEqual(['first', null]);
    }
    node.next.push('second');
    await act(async () => expect(await rereadQuietly(client, KEY)).toBe('updated'));
    await waitFor(() => expect([view.result.current.data, view.result.current.error]).toEqual(['second', null]));
    expect(seen).not.toContain(true);
    expect(node.reads()).toBe(4);
  });

  it('leaves a newer answer stored while it ran', async () => {
    const node = scriptedRead();
    node.next.push('first');
    const { client, view } = mounted(node.read);
    await waitFor(() => expect(view.result.current.data).toBe('first'));

    let settle!: (value: string) => void;
    node.next.push(new Promise<string>((resolve) => (settle = resolve)), 'newest');
    const quiet = rereadQuietly(client, KEY);
    await act(() => view.result.current.refetch());
    expect(view.result.current.data).toBe('newest');
    settle('older');
    await act(async () => expect(await quiet).toBe('overtaken'));
    expect(view.result.current.data).toBe('newest');
  });

  it('reads in the open when no answer is shown yet', async () => {
    const node = scriptedRead();
    node.next.push(new Error('first read failed'), 'late');
    const { client, view } = mounted(node.read);
    await waitFor(() => expect(view.result.current.error).toBeInstanceOf(Error));
    await act(async () => expect(await rereadQuietly(client, KEY)).toBe('read'));
    await waitFor(() => expect([view.result.current.data, view.result.current.error]).toEqual(['late', null]));
  });
});
