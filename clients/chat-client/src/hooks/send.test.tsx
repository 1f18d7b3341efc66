// Sending against the real stand-in, mining at the tests' lowered
// difficulty: a message confirmed on its entry and read back from the node,
// an empty one refused before any work, and a private server's message
// sealed before mining or not sent at all.
import { act, waitFor } from '@testing-library/react';
import {
  base64ToBytes,
  decryptMediaWithSpaceKeys,
  decryptWithChannelKey,
  encryptMediaWithSpaceKey,
  encryptWithChannelKey,
  isPrivateEncrypted,
  useSignerIdentity,
  type MediaSealer,
} from 'korvalent-frontend';
import { describe, expect, it, vi } from 'vitest';

import { messageSealer, type Sealer } from '../lib/sealing';
import { chatWrapper } from '../testing/nodeMode';
import { GENERAL_POST, spacePosts, standIn } from '../testing/standIn';
import { useOptimisticMessages } from './useMessages';
import { CANNOT_ENCRYPT, NO_PRIVATE_IMAGES, SEND_FAILED, uploadFailedText, useChatSend } from './useSendMessage';
import { renderHook } from '../testing/render';

let general: string;
const node = standIn({
  socket: true,
  fixture: { spaces: [{ name: 'Lobby' }], posts: [GENERAL_POST] },
  ready: async ({ rpc }) => {
    general = (await spacePosts(rpc, 'Lobby')).posts.general!;
  },
});

function renderSend(seal: Sealer | null, sealImage: MediaSealer | null = null) {
  return renderHook(
    () => {
      const stream = useOptimisticMessages(general);
      const chat = useChatSend({ channelId: general, seal, sealImage, stream });
      // The node identity comes with the shell's configuration; a send before it is refused.
      const { identity } = useSignerIdentity();
      return { stream, chat, identity };
    },
    { wrapper: chatWrapper(() => node.rpc) },
  );
}


const submitted = (calls: { mock: { calls: readonly unknown[][] } }) =>
  calls.mock.calls.filter(([m]) => m === 'submit_reply').map(([, p]) => p as { body: string; timestamp: number; media_refs: { media_hash: string }[] });
const uploads = (calls: { mock: { calls: readonly unknown[][] } }) => calls.mock.calls.filter(([m]) => m === 'upload_media');
// A 1x1 PNG.
const PNG = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
const png = (name: string) => new File([PNG], name, { type: 'image/png' });

describe('sending a message', () => {
  it('mines, signs with the proof\u2019s timestamp, confirms the entry and reads the message back', async () => {
    const calls = vi.spyOn(node.rpc, 'call');
    const { result } = renderSend(null);
    await waitFor(() => expect(result.current.stream.loading || !result.current.identity).toBe(false), { timeout: 20_000 });
    await act(() => result.current.chat.send('Hello, channel'));
    const [sent] = submitted(calls);
    expect(sent!.body).toBe('Hello, channel');
    expect(sent!.timestamp).toBe(result.current.chat.pow.solution!.challenge.timestamp);
    await waitFor(() => expect(result.current.stream.messages.filter((m) => m.content === 'Hello, channel').map((m) => m.status)).toEqual(['sent']), { timeout: 20_000 });
    calls.mockRestore();
  }, 60_000);

  it('refuses an empty message before any entry, mining or submission', async () => {
    const calls = vi.spyOn(node.rpc, 'call');
    const { result } = renderSend(null);
    await waitFor(() => expect(result.current.stream.loading || !result.current.identity).toBe(false), { timeout: 20_000 });
    const before = result.current.stream.messages.length;
    await act(() => result.current.chat.send('   \n '));
    expect(result.current.chat.pow.state).toBe('idle');
    expect(submitted(calls)).toEqual([]);
    expect(result.current.stream.messages).toHaveLength(before);
    calls.mockRestore();
  }, 60_000);
});

describe('a message the node refuses', () => {
  it('over the node\u2019s size limit fails on its entry with the send failure', async () => {
    const calls = vi.spyOn(node.rpc, 'call');
    const { result } = renderSend(null);
    await waitFor(() => expect(result.current.stream.loading || !result.current.identity).toBe(false), { timeout: 20_000 });
    const long = 'x'.repeat(70 * 1024);
    await act(() => result.current.chat.send(long));
    expect(submitted(calls)).toHaveLength(1);
    expect(result.current.stream.messages.filter((m) => m.content === long).map((m) => m.status)).toEqual(['failed']);
    expect(document.body.textContent).toContain(SEND_FAILED);
    calls.mockRestore();
  }, 60_000);
});

describe('a message with images', () => {
  it('uploads the image, sends its reference with an empty body, and the node keeps it on the reply', async () => {
    const calls = vi.spyOn(node.rpc, 'call');
    const { result } = renderSend(null);
    await waitFor(() => expect(result.current.stream.loading || !result.current.identity).toBe(false), { timeout: 20_000 });
    await act(() => result.current.chat.send('', [png('dot.png')]));
    const [sent] = submitted(calls);
    expect(sent!.body).toBe('');
    expect(sent!.media_refs).toHaveLength(1);
    const stored = (await node.rpc.call('get_replies', { content_id: general })).replies.find((r) => r.media_refs?.[0]?.media_hash === sent!.media_refs[0]!.media_hash);
    expect(stored?.body).toBe('');
    await waitFor(() => expect(result.current.stream.messages.some((m) => m.mediaRefs?.[0]?.mediaHash === sent!.media_refs[0]!.media_hash)).toBe(true), {
      timeout: 20_000,
    });
    calls.mockRestore();
  }, 60_000);

  it('fails the entry without mining when every image failed and there is no text', async () => {
    const real = node.rpc.call.bind(node.rpc);
    const calls = vi.spyOn(node.rpc, 'call');
    calls.mockImplementation(((method: string, params: unknown) =>
      method === 'upload_media' ? Promise.reject(new Error('refused')) : real(method as never, params as never)) as typeof node.rpc.call);
    const { result } = renderSend(null);
    await waitFor(() => expect(result.current.stream.loading || !result.current.identity).toBe(false), { timeout: 20_000 });
    await act(() => result.current.chat.send('', [png('lost.png')]));
    expect(uploads(calls)).toHaveLength(1);
    expect(result.current.chat.pow.state).toBe('idle');
    expect(submitted(calls)).toEqual([]);
    expect(document.body.textContent).toContain(uploadFailedText('lost.png'));
    expect(document.body.textContent).toContain(SEND_FAILED);
    calls.mockRestore();
  }, 60_000);
});

describe('a private server', () => {
  const key = new Uint8Array(32).map((_, i) => i + 1);
  const context = { isPrivate: true, serverId: 'sp1' + 'q'.repeat(26), nodeManaged: false, encryptForSpace: async () => null };
  const browserSeal = (text: string) => encryptWithChannelKey(text, key);
  // A private space's id, by its class byte, while no list has said it is private.
  const unlisted = { ...context, isPrivate: false, serverId: '04' + '5a'.repeat(15) };

  it('in browser mode seals with the held key before mining, so the node only ever stores the envelope', async () => {
    const calls = vi.spyOn(node.rpc, 'call');
    const { result } = renderSend(messageSealer({ ...context, browserSeal }));
    await waitFor(() => expect(result.current.stream.loading || !result.current.identity).toBe(false), { timeout: 20_000 });
    await act(() => result.current.chat.send('for members only'));
    const [sent] = submitted(calls);
    expect(isPrivateEncrypted(sent!.body)).toBe(true);
    expect(sent!.body).not.toContain('for members only');
    expect(await decryptWithChannelKey(sent!.body, key)).toBe('for members only');
    const replies = (await node.rpc.call('get_replies', { content_id: general })).replies.map((r) => r.body);
    expect(replies).toContain(sent!.body);
    expect(replies).not.toContain('for members only');
    calls.mockRestore();
  }, 60_000);

  it('where images cannot be sealed (node mode) refuses them before any entry, upload or work, and keeps the text', async () => {
    const calls = vi.spyOn(node.rpc, 'call');
    const { result } = renderSend(messageSealer({ ...context, browserSeal: null, nodeManaged: true, encryptForSpace: async (_: string, t: string) => `[PRIVATE:v1:${t}]` }));
    await waitFor(() => expect(result.current.stream.loading || !result.current.identity).toBe(false), { timeout: 20_000 });
    let taken: boolean | undefined;
    await act(async () => {
      taken = await result.current.chat.send('look', [png('private.png')]);
    });
    expect(taken).toBe(false);
    expect(uploads(calls)).toEqual([]);
    expect(submitted(calls)).toEqual([]);
    expect(result.current.stream.messages.filter((m) => m.content === 'look')).toEqual([]);
    expect(result.current.chat.pow.state).toBe('idle');
    expect(document.body.textContent).toContain(NO_PRIVATE_IMAGES);
    calls.mockRestore();
  }, 60_000);

  it('in browser mode seals the image bytes under the key, so the node stores only the sealed image', async () => {
    const calls = vi.spyOn(node.rpc, 'call');
    const { result } = renderSend(messageSealer({ ...context, browserSeal }), (bytes) => encryptMediaWithSpaceKey(bytes, key));
    await waitFor(() => expect(result.current.stream.loading || !result.current.identity).toBe(false), { timeout: 20_000 });
    await act(() => result.current.chat.send('a picture', [png('private.png')]));
    const [sent] = submitted(calls);
    expect(sent!.media_refs).toHaveLength(1);
    const media = await node.rpc.call('get_media', { media_hash: sent!.media_refs[0]!.media_hash });
    expect(media.media_type).toBe('encrypted:image/png');
    const bytes = base64ToBytes(media.data);
    expect(bytes).not.toEqual(PNG);
    expect(await decryptMediaWithSpaceKeys(bytes, [new Uint8Array(32), key])).toEqual(PNG);
    calls.mockRestore();
  }, 60_000);

  it('a server whose id names a private space is sealed though no list says it is private', async () => {
    const calls = vi.spyOn(node.rpc, 'call');
    const { result } = renderSend(messageSealer({ ...unlisted, browserSeal }));
    await waitFor(() => expect(result.current.stream.loading || !result.current.identity).toBe(false), { timeout: 20_000 });
    await act(() => result.current.chat.send('not in the clear'));
    const [sent] = submitted(calls);
    expect(isPrivateEncrypted(sent!.body)).toBe(true);
    calls.mockRestore();
  }, 60_000);

  it.each([
    ['browser mode without the key', messageSealer({ ...context, browserSeal: null })],
    ['node mode when the node cannot seal', messageSealer({ ...context, nodeManaged: true, browserSeal: null })],
    ['an unlisted private id without a key', messageSealer({ ...unlisted, browserSeal: null })],
  ])('%s: the entry fails, nothing is mined and nothing is sent', async (_, seal) => {
    const calls = vi.spyOn(node.rpc, 'call');
    const { result } = renderSend(seal);
    await waitFor(() => expect(result.current.stream.loading || !result.current.identity).toBe(false), { timeout: 20_000 });
    await act(() => result.current.chat.send('secret'));
    expect(result.current.chat.pow.state).toBe('idle');
    expect(submitted(calls)).toEqual([]);
    expect(result.current.stream.messages.filter((m) => m.content === 'secret').map((m) => m.status)).toEqual(['failed']);
    expect(document.body.textContent).toContain(CANNOT_ENCRYPT);
    calls.mockRestore();
  }, 60_000);
});
