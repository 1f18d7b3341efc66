// The new-post count over a fake event socket: follows held in the other id
// form than the events carry, mutes, repeats and unknown spaces.
import { act, cleanup, waitFor } from '@testing-library/react';
import { spaceIdToBech32, type KorvalentRpc } from 'korvalent-frontend';
import { initWasmForNode, scripted, setEmbedded } from 'korvalent-frontend/testing';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { defaultPreferences, writePreferences } from '../lib/preferences';
import { FakeSocket } from '../testing/fakeSocket';
import { embedInShell, feedSource as source, nodeModeWrapper } from '../testing/nodeMode';
import { useNewPostsIndicator } from './useNewPostsIndicator';
import { preferenceSyncsSettled, resetPreferenceSync } from './useFeedPreferences';
import { renderHook } from '../testing/render';


const ME = 'cd'.repeat(32);
const SPACE_HEX = '01' + 'ab'.repeat(15);
const MUTED_HEX = '01' + 'cd'.repeat(15);
const AUTHOR = '3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29';
const MUTED_AUTHOR = 'ef'.repeat(32);
const post = (n: number) => 'sha256:' + n.toString(16).padStart(64, '0');

const saved = globalThis.WebSocket;
let authorAddress: string;
beforeAll(async () => {
  const wasm = await initWasmForNode();
  authorAddress = wasm.encode_address(Uint8Array.from(AUTHOR.match(/../g)!.map((h) => parseInt(h, 16))));
  globalThis.WebSocket = FakeSocket as unknown as typeof WebSocket;
  embedInShell('http://127.0.0.1:9', 'Basic x', 'vx1node');
});
afterAll(() => {
  globalThis.WebSocket = saved;
  setEmbedded(false);
});
// A synchronisation still running would write into the next test's storage.
afterEach(async () => {
  cleanup();
  await preferenceSyncsSettled();
});

describe('the new-post counter', () => {
  it('counts each followed post once, comparing ids in one form', async () => {
    resetPreferenceSync();
    writePreferences(ME, {
      ...defaultPreferences(),
      // Followed by the hex id and the address; the events carry "sp1" and hex.
      followedSpaces: [source('space', SPACE_HEX), source('space', MUTED_HEX, undefined, true)],
      followedUsers: [source('user', authorAddress), source('user', MUTED_AUTHOR, undefined, true)],
    });
    const node = scripted({});
    const rpc = { ...node.rpc, call: node.rpc.call, getEndpoint: () => 'http://127.0.0.1:9' } as unknown as KorvalentRpc;
    const { result } = renderHook(() => useNewPostsIndicator(true), { wrapper: nodeModeWrapper(() => rpc, ME, 'vx1node') });
    await waitFor(() => expect(FakeSocket.last?.sent.some((f) => f.includes('"subscribe"') && f.includes('content_new'))).toBe(true));
    const socket = FakeSocket.last!;
    const sp1 = spaceIdToBech32(SPACE_HEX)!;
    const other = 'ab'.repeat(32);

    for (let i = 0; i < 3; i++) socket.event('content_new', { content_id: post(1), space_id: sp1, author_id: other });
    expect(result.current.newPostsCount).toBe(1);
    socket.event('content_new', { content_id: post(2), space_id: spaceIdToBech32('01' + 'ee'.repeat(15)), author_id: AUTHOR });
    expect(result.current.newPostsCount).toBe(2);
    // In a followed space by a followed author: once.
    socket.event('content_new', { content_id: post(3), space_id: sp1, author_id: AUTHOR });
    expect(result.current.newPostsCount).toBe(3);
    // Muted sources, unknown spaces and events without a content id change nothing.
    socket.event('content_new', { content_id: post(4), space_id: spaceIdToBech32(MUTED_HEX), author_id: other });
    socket.event('content_new', { content_id: post(5), space_id: spaceIdToBech32('01' + '99'.repeat(15)), author_id: MUTED_AUTHOR });
    socket.event('content_new', { space_id: sp1, author_id: AUTHOR });
    socket.event('content_new', { content_id: 7, space_id: sp1 });
    expect(result.current.newPostsCount).toBe(3);

    act(() => result.current.clearNewPosts());
    expect(result.current.newPostsCount).toBe(0);
    socket.event('content_new', { content_id: post(1), space_id: sp1, author_id: other });
    expect(result.current.newPostsCount).toBe(1);
  });

  it('opens no subscription without follows', async () => {
    resetPreferenceSync();
    localStorage.clear();
    FakeSocket.last = null;
    const node = scripted({});
    const rpc = { ...node.rpc, call: node.rpc.call, getEndpoint: () => 'http://127.0.0.1:9' } as unknown as KorvalentRpc;
    renderHook(() => useNewPostsIndicator(true), { wrapper: nodeModeWrapper(() => rpc, ME, 'vx1node') });
    await new Promise((r) => setTimeout(r, 50));
    expect(FakeSocket.last).toBeNull();
  });
});
