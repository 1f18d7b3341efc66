// The channel list and the message stream against the real stand-in: unread
// marks, a node that fails both reads, and events matched to the route's
// server whichever id form it holds.
import 'fake-indexeddb/auto';
import { act, waitFor } from '@testing-library/react';
import { spaceIdToHex, useIdentityContext, useSignerIdentity } from 'korvalent-frontend';
import { cookieCall, initWasmForNode, keyOfSeed } from 'korvalent-frontend/testing';
import { describe, expect, it, vi } from 'vitest';

import { chatWrapper, standAlone } from '../testing/nodeMode';
import { connect, GENERAL_POST, spacePosts, standIn } from '../testing/standIn';
import { useChannels } from './useChannels';
import { useMessages } from './useMessages';
import { renderHook } from '../testing/render';

let lobby: string;
let general: string;
let random: string;
let vault: string;
const SEALED_NAME = '[PRIVATE:v1:c2VhbGVkIG5hbWU=]';
const node = standIn({
  socket: true,
  fixture: {
    spaces: [{ name: 'Lobby' }, { name: 'Vault' }],
    posts: [GENERAL_POST, { ref: 'sealed', space: 'Vault', author: 'node', title: SEALED_NAME, body: '', created_at: 1700000000 }, { ref: 'random', space: 'Lobby', author: 'node', title: '[Off topic] Random', body: '', created_at: 1700000100 }],
    replies: [
      { ref: 'r1', parent: 'general', author: 'node', body: 'First!' },
      { ref: 'r2', parent: 'general', author: 'node', body: 'Second' },
      // More replies than a listing's first page: the channels stay listed.
      ...Array.from({ length: 220 }, (_, i) => ({ parent: 'random', author: 'node', body: `busy ${i}` })),
    ],
  },
  ready: async ({ rpc }) => {
    const { space, posts } = await spacePosts(rpc, 'Lobby');
    lobby = space;
    general = posts.general!;
    random = posts['[Off topic] Random']!;
    vault = (await spacePosts(rpc, 'Vault')).space;
  },
});

describe('channels of a server', () => {
  it('lists a busy server\u2019s channels, marks never-opened ones unread, clears a badge at once and keeps it cleared after a fetch', async () => {
    const { result } = renderHook(() => useChannels(lobby), { wrapper: chatWrapper(() => node.rpc) });
    await waitFor(() => expect(result.current.channels.map((c) => c.name)).toEqual(['Random', 'general']), { timeout: 20_000 });
    expect(result.current.channels.map((c) => [c.category, c.unreadCount])).toEqual([['OFF TOPIC', 1], [undefined, 1]]);
    act(() => result.current.markRead(general));
    expect(result.current.channels.find((c) => c.id === general)!.unreadCount).toBe(0);
    await act(() => result.current.refetch());
    expect(result.current.channels.map((c) => c.unreadCount)).toEqual([1, 0]);
  });

  it('never shows the previous server\u2019s channels beside the next one', async () => {
    const seen: string[][] = [];
    const { result, rerender } = renderHook(
      ({ id }: { id: string }) => {
        const v = useChannels(id);
        seen.push([id, ...v.channels.map((c) => c.id)]);
        return v;
      },
      { wrapper: chatWrapper(() => node.rpc), initialProps: { id: lobby } },
    );
    await waitFor(() => expect(result.current.channels).toHaveLength(2), { timeout: 20_000 });
    const other = 'sp1' + 'q'.repeat(10);
    rerender({ id: other });
    expect(seen.filter(([id, ...rest]) => id === other && rest.length > 0)).toEqual([]);
  });
});

describe('channels as one identity reads them', () => {
  it('never show a name opened for one identity to the next identity of the same page', async () => {
    standAlone();
    const wasm = await initWasmForNode();
    const stored = (seed: string) => ({ ...keyOfSeed(wasm, seed), seed, createdAt: 1 });
    const [first, second] = [stored('a1'.repeat(32)), stored('b2'.repeat(32))];
    localStorage.setItem('korvalent-identity', JSON.stringify(first));
    const seen: [string, string[]][] = [];
    const { result } = renderHook(
      () => {
        const who = useSignerIdentity().identity?.publicKey ?? '';
        // Only the first identity holds the key that opens the name.
        const channels = useChannels(vault, { decrypt: async () => (who === first.publicKey ? 'Plans' : null) });
        seen.push([who, channels.channels.map((c) => c.name)]);
        return { channels, who, setIdentity: useIdentityContext().setIdentity };
      },
      { wrapper: chatWrapper(() => node.rpc) },
    );
    await waitFor(() => expect([result.current.who, result.current.channels.channels.map((c) => c.name)]).toEqual([first.publicKey, ['Plans']]), { timeout: 20_000 });
    await act(async () => expect(await result.current.setIdentity(second)).toBe(true));
    await waitFor(() => expect(result.current.who).toBe(second.publicKey));
    await waitFor(() => expect(result.current.channels.channels.map((c) => c.name)).toEqual(['🔒 encrypted']), { timeout: 20_000 });
    await act(() => result.current.channels.refetch());
    expect(seen.filter(([who, names]) => who === second.publicKey && names.includes('Plans'))).toEqual([]);
    localStorage.clear();
  }, 60_000);
});

describe('the message stream', () => {
  it('shows the channel post once, then its replies, and keeps them when the node fails both reads', async () => {
    const { result } = renderHook(() => useMessages(general, 5_000, lobby), { wrapper: chatWrapper(() => node.rpc) });
    await waitFor(() => expect(result.current.messages.map((m) => m.content)).toEqual(['general\n\n', 'First!', 'Second']), { timeout: 20_000 });
    await node.qn.restart(async () => {
      await act(() => result.current.refetch());
    });
    expect(result.current.error).not.toBeNull();
    expect(result.current.messages.map((m) => m.content)).toEqual(['general\n\n', 'First!', 'Second']);
  }, 120_000);

  it('reads again on an event naming the server in the other id form', async () => {
    node.rpc = connect(node.qn);
    const calls = vi.spyOn(node.rpc, 'call');
    const hex = spaceIdToHex(lobby)!;
    const { result } = renderHook(() => useMessages(random, 5_000, hex), { wrapper: chatWrapper(() => node.rpc) });
    await waitFor(() => expect(result.current.live).toBe(true), { timeout: 20_000 });
    const reads = () => calls.mock.calls.filter(([m]) => m === 'get_replies').length;
    const before = reads();
    // The node learns a socket's topics a moment after it subscribes: emit until read.
    const deadline = Date.now() + 20_000;
    while (reads() === before) {
      if (Date.now() > deadline) throw new Error('no content_new event reached the stream');
      await cookieCall(node.qn, 'regtest_emit_event', { type: 'content_new', data: { content_id: 'sha256:' + 'ab'.repeat(32), space_id: lobby } });
      await act(() => new Promise((r) => setTimeout(r, 300)));
    }
    expect(reads()).toBeGreaterThan(before);
    calls.mockRestore();
  }, 60_000);

  it('keeps the short poll in a private server while the socket is up: the socket announces nothing from there', async () => {
    node.rpc = connect(node.qn);
    const calls = vi.spyOn(node.rpc, 'call');
    const privateServer = '04' + 'c3'.repeat(15);
    const { result } = renderHook(() => useMessages(random, 5_000, privateServer), { wrapper: chatWrapper(() => node.rpc) });
    await waitFor(() => expect(result.current.live).toBe(true), { timeout: 20_000 });
    const reads = () => calls.mock.calls.filter(([m]) => m === 'get_replies').length;
    const before = reads();
    // Two polls' worth of time, well inside the open servers' 30 s.
    await waitFor(() => expect(reads()).toBeGreaterThanOrEqual(before + 2), { timeout: 12_000, interval: 250 });
    calls.mockRestore();
  }, 60_000);
});
