// Sending against the real stand-in, mining at the tests' lowered
// difficulty: a message confirmed on its entry and read back from the node,
// an empty one refused before any work, and a private server's message
// sealed before mining or not sent at all.
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { decryptWithChannelKey, isPrivateEncrypted, KorvalentRpc } from 'korvalent-frontend';
import { cookieCall, setEmbedded, startQn, type RunningNode } from 'korvalent-frontend/testing';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { messageSealer, type Sealer } from '../lib/sealing';
import { chatWrapper, embedInShell } from '../testing/nodeMode';
import { PlatformSocket } from '../testing/platformSocket';
import { useOptimisticMessages } from './useMessages';
import { CANNOT_ENCRYPT, useChatSend } from './useSendMessage';

let qn: RunningNode;
let rpc: KorvalentRpc;
let general: string;
const saved = globalThis.WebSocket;

beforeAll(async () => {
  qn = await startQn({
    fixture: {
      spaces: [{ name: 'Lobby' }],
      posts: [{ ref: 'general', space: 'Lobby', author: 'node', title: 'general', body: '', created_at: 1700000000 }],
    },
  });
  rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
  const info = await cookieCall<{ address: string }>(qn, 'get_identity_info', {});
  const lobby = (await rpc.call('list_spaces', { limit: 100 })).spaces.find((s) => s.name === 'Lobby')!.space_id;
  general = (await rpc.call('list_space_posts', { space_id: lobby, limit: 10 })).items.find((i) => i.title === 'general')!.content_id;
  globalThis.WebSocket = PlatformSocket;
  embedInShell(qn.endpoint, qn.authHeader, info.address);
}, 120_000);
afterAll(async () => {
  globalThis.WebSocket = saved;
  setEmbedded(false);
  await qn?.stop();
});
afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
  localStorage.clear();
});

function renderSend(seal: Sealer | null) {
  return renderHook(
    () => {
      const stream = useOptimisticMessages(general);
      const chat = useChatSend({ channelId: general, seal, stream });
      return { stream, chat };
    },
    { wrapper: chatWrapper(() => rpc) },
  );
}


const submitted = (calls: { mock: { calls: readonly unknown[][] } }) => calls.mock.calls.filter(([m]) => m === 'submit_reply').map(([, p]) => p as { body: string; timestamp: number });

describe('sending a message', () => {
  it('mines, signs with the proof\u2019s timestamp, confirms the entry and reads the message back', async () => {
    const calls = vi.spyOn(rpc, 'call');
    const { result } = renderSend(null);
    await waitFor(() => expect(result.current.stream.loading).toBe(false), { timeout: 20_000 });
    await act(() => result.current.chat.send('Hello, channel'));
    const [sent] = submitted(calls);
    expect(sent!.body).toBe('Hello, channel');
    expect(sent!.timestamp).toBe(result.current.chat.pow.solution!.challenge.timestamp);
    await waitFor(() => expect(result.current.stream.messages.filter((m) => m.content === 'Hello, channel').map((m) => m.status)).toEqual(['sent']), { timeout: 20_000 });
    calls.mockRestore();
  }, 60_000);

  it('refuses an empty message before any entry, mining or submission', async () => {
    const calls = vi.spyOn(rpc, 'call');
    const { result } = renderSend(null);
    await waitFor(() => expect(result.current.stream.loading).toBe(false), { timeout: 20_000 });
    const before = result.current.stream.messages.length;
    await act(() => result.current.chat.send('   \n '));
    expect(result.current.chat.pow.state).toBe('idle');
    expect(submitted(calls)).toEqual([]);
    expect(result.current.stream.messages).toHaveLength(before);
    calls.mockRestore();
  }, 60_000);
});

describe('a private server', () => {
  const key = new Uint8Array(32).map((_, i) => i + 1);
  const context = { isPrivate: true, serverId: 'sp1' + 'q'.repeat(26), nodeManaged: false, encryptForSpace: async () => null };

  it('in browser mode seals with the held key before mining, so the node only ever stores the envelope', async () => {
    const calls = vi.spyOn(rpc, 'call');
    const { result } = renderSend(messageSealer({ ...context, browserKey: key }));
    await waitFor(() => expect(result.current.stream.loading).toBe(false), { timeout: 20_000 });
    await act(() => result.current.chat.send('for members only'));
    const [sent] = submitted(calls);
    expect(isPrivateEncrypted(sent!.body)).toBe(true);
    expect(sent!.body).not.toContain('for members only');
    expect(await decryptWithChannelKey(sent!.body, key)).toBe('for members only');
    const replies = (await rpc.call('get_replies', { content_id: general })).replies.map((r) => r.body);
    expect(replies).toContain(sent!.body);
    expect(replies).not.toContain('for members only');
    calls.mockRestore();
  }, 60_000);

  it.each([
    ['browser mode without the key', messageSealer({ ...context, browserKey: null })],
    ['node mode when the node cannot seal', messageSealer({ ...context, nodeManaged: true, browserKey: null })],
  ])('%s: the entry fails, nothing is mined and nothing is sent', async (_, seal) => {
    const calls = vi.spyOn(rpc, 'call');
    const { result } = renderSend(seal);
    await waitFor(() => expect(result.current.stream.loading).toBe(false), { timeout: 20_000 });
    await act(() => result.current.chat.send('secret'));
    expect(result.current.chat.pow.state).toBe('idle');
    expect(submitted(calls)).toEqual([]);
    expect(result.current.stream.messages.filter((m) => m.content === 'secret').map((m) => m.status)).toEqual(['failed']);
    expect(document.body.textContent).toContain(CANNOT_ENCRYPT);
    calls.mockRestore();
  }, 60_000);
});
