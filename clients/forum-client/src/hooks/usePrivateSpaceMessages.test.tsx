// The message reader over a scripted transport: what the node's answers
// become, that timer reads never overlap, that a late read never replaces
// a newer list, and that a message is opened once.
import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, waitFor } from '@testing-library/react';
import { createNodeQueryClient, encryptWithSpaceKey } from 'korvalent-frontend';
import { useState, type ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { connect, double, held, scripted, TestRpcProvider, type Script } from 'korvalent-frontend/testing';
import { usePrivateSpaceMessages } from './usePrivateSpaceMessages';
import { renderHook } from '../testing/render';

/** A ready client answering from `script`; the calls it got. */
function transport(script: Script) {
  const { rpc, calls } = scripted(script);
  connect(rpc);
  return calls;
}

const item = (id: string, body: string | null, createdAt: number, author = 'ab'.repeat(32)) => ({
  content_id: id,
  author,
  body,
  created_at: createdAt,
  parent_id: null,
});
/** The connection the last `transport` made, and a cache of its own for each view. */
function Wrapper({ children }: { children: ReactNode }) {
  const [client] = useState(createNodeQueryClient);
  return (
    <QueryClientProvider client={client}>
      <TestRpcProvider value={double.context}>{children}</TestRpcProvider>
    </QueryClientProvider>
  );
}
const wrapper = Wrapper;
const realWait = (ms: number) => act(() => new Promise<void>((r) => setTimeout(r, ms)));

afterEach(() => {
  cleanup();
  double.context = { rpc: null, connected: false };
});

describe('what the node answers becomes', () => {
  it('texts after the title separator, opened by the node where they are envelopes, oldest first', async () => {
    const calls = transport({
      list_posts_for_space: () => ({
        items: [
          item('c3', '\n\n[PRIVATE:v1:good]', 3_000),
          item('c1', 'plain words', 1_000),
          item('c2', null, 2_000),
          item('c4', '\n\n[PRIVATE:v1:bad]', 3_000),
          item('c0', 'title\n\nafter the title', 500),
        ],
      }),
      decrypt_private_content: ({ content }) => {
        if (content === '[PRIVATE:v1:good]') return { content: 'opened <b>text</b>' };
        throw new Error('not a member of this space');
      },
    });
    const { result } = renderHook(() =>
      usePrivateSpaceMessages('sp1room', null, { nodeMode: true, cryptoSpaceId: 'aa'.repeat(16), pollInterval: 60_000 }),
      { wrapper },
    );
    await waitFor(() => expect(result.current.messages).toHaveLength(5));
    expect(result.current.messages.map((m) => [m.id, m.content, m.isDecrypted, m.decryptionError])).toEqual([
      ['c0', 'after the title', true, undefined],
      ['c1', 'plain words', true, undefined],
      ['c2', '[Content not available]', false, undefined],
      // Equal times keep the node's order.
      ['c3', 'opened <b>text</b>', true, undefined],
      ['c4', '[Unable to decrypt]', false, 'not a member of this space'],
    ]);
    expect(calls[0]).toEqual(['list_posts_for_space', { space_id: 'sp1room', offset: 0, limit: 100, include_replies: true }]);
    const decrypts = calls.filter(([m]) => m === 'decrypt_private_content').map(([, p]) => p);
    expect(decrypts).toEqual([
      { space_id: 'aa'.repeat(16), content: '[PRIVATE:v1:good]' },
      { space_id: 'aa'.repeat(16), content: '[PRIVATE:v1:bad]' },
    ]);
  });

  it('with the local key: opened here; a key missing or a text that is no envelope say so', async () => {
    const key = Uint8Array.from({ length: 32 }, (_, i) => i);
    const sealed = await encryptWithSpaceKey('hello from here', key);
    transport({ list_posts_for_space: () => ({ items: [item('a', `\n\n${sealed}`, 1), item('b', 'loose text', 2)] }) });
    const none = renderHook(() => usePrivateSpaceMessages('sp1room', null, { pollInterval: 60_000 }), { wrapper });
    await waitFor(() => expect(none.result.current.messages).toHaveLength(2));
    expect(none.result.current.messages.map((m) => m.content)).toEqual(['[Encrypted - no key]', '[Encrypted - no key]']);
    none.unmount();

    const keyed = renderHook(() => usePrivateSpaceMessages('sp1room', key, { pollInterval: 60_000 }), { wrapper });
    await waitFor(() => expect(keyed.result.current.messages).toHaveLength(2));
    expect(keyed.result.current.messages.map((m) => [m.content, m.decryptionError])).toEqual([
      ['hello from here', undefined],
      ['[Unable to decrypt]', 'Invalid encrypted format'],
    ]);
  });

  it('a key that arrives opens the closed messages at once; a fresh copy of the same key reads nothing more', async () => {
    const key = Uint8Array.from({ length: 32 }, (_, i) => 255 - i);
    const sealed = await encryptWithSpaceKey('now readable', key);
    const calls = transport({ list_posts_for_space: () => ({ items: [item('a', `\n\n${sealed}`, 1)] }) });
    const { result, rerender } = renderHook(({ k }) => usePrivateSpaceMessages('sp1room', k ? new Uint8Array(k) : null, { pollInterval: 60_000 }), {
      initialProps: { k: null as Uint8Array | null },
      wrapper,
    });
    await waitFor(() => expect(result.current.messages.map((m) => m.content)).toEqual(['[Encrypted - no key]']));
    rerender({ k: key });
    await waitFor(() => expect(result.current.messages.map((m) => m.content)).toEqual(['now readable']));
    const reads = calls.length;
    rerender({ k: key });
    rerender({ k: key });
    await realWait(50);
    expect(calls.length).toBe(reads);
  });

  it('a failed first read is shown; a failed poll leaves the list as it was', async () => {
    let fail = true;
    transport({
      list_posts_for_space: () => {
        if (fail) throw new Error('node unreachable');
        return { items: [item('a', 'one', 1)] };
      },
    });
    const { result } = renderHook(() => usePrivateSpaceMessages('sp1room', null, { nodeMode: true, pollInterval: 40 }), { wrapper });
    await waitFor(() => expect(result.current.error).toBe('node unreachable'));
    expect(result.current.loading).toBe(false);
    fail = false;
    await act(() => result.current.refetch());
    expect(result.current.error).toBeNull();
    expect(result.current.messages.map((m) => m.content)).toEqual(['one']);
    fail = true;
    await realWait(200);
    expect(result.current.error).toBeNull();
    expect(result.current.messages.map((m) => m.content)).toEqual(['one']);
  });
});

describe('reads on the timer', () => {
  it('skip a tick while a read is still out', async () => {
    const gates: ReturnType<typeof held<unknown>>[] = [];
    const calls = transport({
      list_posts_for_space: () => {
        const gate = held<unknown>();
        gates.push(gate);
        return gate.promise;
      },
    });
    const { result } = renderHook(() => usePrivateSpaceMessages('sp1room', null, { nodeMode: true, pollInterval: 30 }), { wrapper });
    await waitFor(() => expect(calls).toHaveLength(1));
    // Ten intervals pass while the first read hangs.
    await realWait(300);
    expect(calls).toHaveLength(1);
    await act(async () => gates[0]!.resolve({ items: [item('a', 'first', 1)] }));
    await waitFor(() => expect(result.current.messages.map((m) => m.content)).toEqual(['first']));
    await waitFor(() => expect(calls).toHaveLength(2));
  });

  it('an older read that finishes last does not replace the newer list', async () => {
    const gates: ReturnType<typeof held<unknown>>[] = [];
    transport({
      list_posts_for_space: () => {
        const gate = held<unknown>();
        gates.push(gate);
        return gate.promise;
      },
    });
    const { result } = renderHook(() => usePrivateSpaceMessages('sp1room', null, { nodeMode: true, pollInterval: 60_000 }), { wrapper });
    await waitFor(() => expect(gates).toHaveLength(1));
    let second!: Promise<void>;
    act(() => {
      second = result.current.refetch();
    });
    await waitFor(() => expect(gates).toHaveLength(2));
    await act(async () => {
      gates[1]!.resolve({ items: [item('a', 'old', 1), item('b', 'new', 2)] });
      await second;
    });
    expect(result.current.messages.map((m) => m.content)).toEqual(['old', 'new']);
    await act(async () => gates[0]!.resolve({ items: [item('a', 'old', 1)] }));
    await realWait(20);
    expect(result.current.messages.map((m) => m.content)).toEqual(['old', 'new']);
  });

  it('open a message once: later reads take it from the cache, failures are tried again', async () => {
    let items = [item('good', '\n\n[PRIVATE:v1:good]', 1), item('bad', '\n\n[PRIVATE:v1:bad]', 2)];
    const calls = transport({
      list_posts_for_space: () => ({ items }),
      decrypt_private_content: ({ content }) => {
        if (content === '[PRIVATE:v1:bad]') throw new Error('Decryption failed');
        return { content: `plain of ${String(content)}` };
      },
    });
    const { result } = renderHook(() => usePrivateSpaceMessages('sp1room', null, { nodeMode: true, pollInterval: 30 }), { wrapper });
    await waitFor(() => expect(calls.filter(([m]) => m === 'list_posts_for_space').length).toBeGreaterThanOrEqual(4));
    const opened = (content: string) => calls.filter(([m, p]) => m === 'decrypt_private_content' && p.content === content).length;
    expect(opened('[PRIVATE:v1:good]')).toBe(1);
    expect(opened('[PRIVATE:v1:bad]')).toBeGreaterThanOrEqual(3);
    expect(result.current.messages.map((m) => m.content)).toEqual(['plain of [PRIVATE:v1:good]', '[Unable to decrypt]']);

    // A new message is opened once too; the known one is not asked again.
    items = [...items, item('third', '\n\n[PRIVATE:v1:third]', 3)];
    await waitFor(() => expect(result.current.messages).toHaveLength(3));
    await realWait(150);
    expect(opened('[PRIVATE:v1:third]')).toBe(1);
    expect(opened('[PRIVATE:v1:good]')).toBe(1);
  });
});
