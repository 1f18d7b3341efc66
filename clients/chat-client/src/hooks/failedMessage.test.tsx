// A message that failed to go out, against the real stand-in: it stays in
// its channel only, is kept across a reload (never a private server's, whose
// text is not stored unsealed), and Retry sends it once, in its stead.
import { act, waitFor } from '@testing-library/react';
import { useSignerIdentity } from 'korvalent-frontend';
import { describe, expect, it, vi } from 'vitest';

import { FAILED_MESSAGES_KEY } from '../lib/failedMessages';
import { chatWrapper } from '../testing/nodeMode';
import { GENERAL_POST, spacePosts, standIn } from '../testing/standIn';
import { useOptimisticMessages } from './useMessages';
import { useChatSend } from './useSendMessage';
import { renderHook } from '../testing/render';

let general: string;
let random: string;
const node = standIn({
  socket: true,
  fixture: {
    spaces: [{ name: 'Lobby' }],
    posts: [
      GENERAL_POST,
      { ref: 'random', space: 'Lobby', author: 'node', title: 'random', body: '', created_at: 1700000001 },
    ],
  },
  ready: async ({ rpc }) => {
    const { posts } = await spacePosts(rpc, 'Lobby');
    general = posts.general!;
    random = posts.random!;
  },
});

function renderChannel(initial: string, keepFailed: boolean) {
  return renderHook(
    ({ channel }: { channel: string }) => {
      const stream = useOptimisticMessages(channel, null, { keepFailed });
      const chat = useChatSend({ channelId: channel, seal: null, stream });
      return { stream, chat, identity: useSignerIdentity().identity };
    },
    { wrapper: chatWrapper(() => node.rpc), initialProps: { channel: initial } },
  );
}

/** The node refuses the next submission once, as a node that dropped the connection would. */
function refuseNextReply() {
  const real = node.rpc.call.bind(node.rpc);
  let refused = false;
  return vi.spyOn(node.rpc, 'call').mockImplementation(((method: string, params: unknown) => {
    if (method === 'submit_reply' && !refused) {
      refused = true;
      return Promise.reject(new Error('connection refused'));
    }
    return real(method as never, params as never);
  }) as typeof node.rpc.call);
}

const failedIn = (messages: { status: string; content: string }[]) => messages.filter((m) => m.status === 'failed').map((m) => m.content);

describe('a failed message', () => {
  it('stays in its own channel, outlives a reload, and Retry sends it once in its stead', async () => {
    const calls = refuseNextReply();
    const first = renderChannel(general, true);
    await waitFor(() => expect(first.result.current.stream.loading || !first.result.current.identity).toBe(false), { timeout: 20_000 });
    await act(() => first.result.current.chat.send('lost on the way'));
    expect(failedIn(first.result.current.stream.messages)).toEqual(['lost on the way']);
    first.rerender({ channel: random });
    await waitFor(() => expect(first.result.current.stream.loading).toBe(false), { timeout: 20_000 });
    expect(failedIn(first.result.current.stream.messages)).toEqual([]);
    first.unmount();

    // A new page: the failure is still there, in its channel.
    const page = renderChannel(general, true);
    await waitFor(() => expect(page.result.current.stream.loading || !page.result.current.identity).toBe(false), { timeout: 20_000 });
    const entry = page.result.current.stream.messages.find((m) => m.status === 'failed')!;
    expect(entry.content).toBe('lost on the way');

    await act(() => page.result.current.stream.resendPendingMessage(entry.pendingId!, () => page.result.current.chat.send(entry.content)));
    await waitFor(() => expect(page.result.current.stream.messages.filter((m) => m.content === 'lost on the way').map((m) => m.status)).toEqual(['sent']), { timeout: 30_000 });
    expect(calls.mock.calls.filter(([m]) => m === 'submit_reply')).toHaveLength(2);
    expect((await node.rpc.call('get_replies', { content_id: general })).replies.filter((r) => r.body === 'lost on the way')).toHaveLength(1);
    expect(localStorage.getItem(FAILED_MESSAGES_KEY)).toBeNull();
  }, 90_000);

  it('of a private server is kept for the page only, and Delete takes it away', async () => {
    refuseNextReply();
    const { result } = renderChannel(random, false);
    await waitFor(() => expect(result.current.stream.loading || !result.current.identity).toBe(false), { timeout: 20_000 });
    await act(() => result.current.chat.send('members only'));
    expect(failedIn(result.current.stream.messages)).toEqual(['members only']);
    expect(localStorage.getItem(FAILED_MESSAGES_KEY)).toBeNull();
    const entry = result.current.stream.messages.find((m) => m.status === 'failed')!;
    act(() => result.current.stream.removePendingMessage(entry.pendingId!));
    expect(failedIn(result.current.stream.messages)).toEqual([]);
  }, 60_000);

  it('is its author\u2019s: another identity on the same storage neither sees it nor sends it, and it stays stored for its author', async () => {
    const other = 'ab'.repeat(32);
    const stored = (authorId: string, content: string) => ({ pendingId: `pending-${content}`, channelId: general, authorId, content, createdAt: 1700000500 });
    localStorage.setItem(FAILED_MESSAGES_KEY, JSON.stringify([stored(other, 'written by another')]));
    const calls = vi.spyOn(node.rpc, 'call');
    const first = renderChannel(general, true);
    await waitFor(() => expect(first.result.current.stream.loading || !first.result.current.identity).toBe(false), { timeout: 20_000 });
    expect(failedIn(first.result.current.stream.messages)).toEqual([]);
    const own = first.result.current.identity!.publicKey;
    // Now one of the page's own identity beside the other's.
    localStorage.setItem(FAILED_MESSAGES_KEY, JSON.stringify([stored(other, 'written by another'), stored(own.toUpperCase(), 'written here')]));
    first.unmount();
    const page = renderChannel(general, true);
    await waitFor(() => expect(page.result.current.stream.loading || !page.result.current.identity).toBe(false), { timeout: 20_000 });
    expect(failedIn(page.result.current.stream.messages)).toEqual(['written here']);
    await act(() => page.result.current.stream.resendPendingMessage('pending-written by another', () => page.result.current.chat.send('written by another')));
    expect(calls.mock.calls.filter(([m]) => m === 'submit_reply')).toHaveLength(0);
    expect(JSON.parse(localStorage.getItem(FAILED_MESSAGES_KEY)!).map((e: { content: string }) => e.content)).toEqual(['written by another', 'written here']);
    calls.mockRestore();
    localStorage.removeItem(FAILED_MESSAGES_KEY);
  }, 60_000);
});
