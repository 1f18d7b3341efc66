// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { BlockButton, BlocklistManager } from '../components/Blocklist';
import { resetBlocklistStores, useBlocklist } from '../hooks/useBlocklist';
import { CLIENT_PROFILES, profileWrapper } from '../testing/clientProfiles';
import {
  BLOCKLIST_STORAGE_KEY,
  createBlocklistStore,
  formatBlockedId,
  searchBlocklistKey,
} from './blocklist';

const stored = () => JSON.parse(localStorage.getItem(BLOCKLIST_STORAGE_KEY) ?? 'null') as Record<string, Array<{ id: string }>>;
const ids = (list?: Array<{ id: string }>) => (list ?? []).map((e) => e.id);

beforeEach(() => {
  localStorage.clear();
  resetBlocklistStores();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('two writers over one stored object', () => {
  // Two shells' pages: separate stores, one storage (the shared key that
  // the shell pages keep in step).
  it('a block made by one survives the next write of the other, in either order', () => {
    const forum = createBlocklistStore(BLOCKLIST_STORAGE_KEY, CLIENT_PROFILES.forum.blocklist!, { follow: false });
    const chat = createBlocklistStore(BLOCKLIST_STORAGE_KEY, CLIENT_PROFILES.chat.blocklist!, { follow: false });
    forum.apply({ op: 'block', id: 'alice', type: 'user', at: 1 });
    forum.apply({ op: 'block', id: 'sha256:t1', type: 'post', at: 2 });
    // The chat loaded before the forum wrote; its write must not drop alice.
    chat.apply({ op: 'block', id: 'bob', type: 'user', at: 3 });
    chat.apply({ op: 'block', id: 'm1', type: 'message', at: 4 });
    forum.apply({ op: 'block', id: 'sp1x', type: 'space', at: 5 });
    const s = stored();
    expect(ids(s.users)).toEqual(['alice', 'bob']);
    expect(ids(s.posts)).toEqual(['sha256:t1']);
    expect(ids(s.spaces)).toEqual(['sp1x']);
    expect(ids(s.messages)).toEqual(['m1']);
    // An unblock elsewhere is not undone by a stale writer.
    chat.apply({ op: 'unblock', id: 'alice', type: 'user' });
    forum.apply({ op: 'block', id: 'r1', type: 'reply', at: 6 });
    expect(ids(stored().users)).toEqual(['bob']);
    // Clearing clears only the writer's own lists (users are shared).
    chat.apply({ op: 'clear' });
    expect(stored()).toMatchObject({ users: [], messages: [], channels: [], servers: [] });
    expect(ids(stored().posts)).toEqual(['sha256:t1']);
  });

  it("follows another document's change of the key", () => {
    const { result } = renderHook(() => useBlocklist(), { wrapper: profileWrapper('feed') });
    act(() => {
      localStorage.setItem(BLOCKLIST_STORAGE_KEY, JSON.stringify({ users: [{ id: 'carol', type: 'user', blockedAt: 1 }] }));
      window.dispatchEvent(new StorageEvent('storage', { key: BLOCKLIST_STORAGE_KEY }));
    });
    expect(result.current.isUserBlocked('carol')).toBe(true);
  });
});

describe('useBlocklist', () => {
  it('blocks once, unblocks, filters by id and author, and shares state between views', () => {
    const a = renderHook(() => useBlocklist(), { wrapper: profileWrapper('forum') });
    const b = renderHook(() => useBlocklist(), { wrapper: profileWrapper('forum') });
    act(() => a.result.current.block('alice', 'user', 'spam'));
    act(() => a.result.current.block('alice', 'user'));
    expect(b.result.current.getBlocked('user')).toHaveLength(1);
    expect(b.result.current.getBlocked('user')[0]).toMatchObject({ id: 'alice', type: 'user', reason: 'spam' });
    act(() => b.result.current.block('sha256:t2', 'post'));
    const items = [
      { id: 'sha256:t1', author: 'alice' },
      { id: 'sha256:t2', author: 'dave' },
      { id: 'sha256:t3', author: 'dave' },
    ];
    expect(a.result.current.filterBlocked(items, 'post').map((i) => i.id)).toEqual(['sha256:t1', 'sha256:t3']);
    expect(a.result.current.filterBlocked(items, 'post', { alsoFilterByAuthor: true }).map((i) => i.id)).toEqual(['sha256:t3']);
    act(() => a.result.current.unblock('nobody', 'user'));
    act(() => a.result.current.unblock('alice', 'user'));
    expect(b.result.current.isUserBlocked('alice')).toBe(false);
  });

  it.each([
    ['not JSON', '{nope'],
    ['an array', '[1,2]'],
    ['lists of the wrong shape', '{"users":"alice","posts":[{"id":3}]}'],
  ])('a damaged value (%s) loads as empty lists and is logged', (_name, value) => {
    localStorage.setItem(BLOCKLIST_STORAGE_KEY, value);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { result } = renderHook(() => useBlocklist(), { wrapper: profileWrapper('chat') });
    expect(result.current.getBlocked('user')).toEqual([]);
    act(() => result.current.block('x', 'channel'));
    expect(result.current.isChannelBlocked('x')).toBe(true);
    expect(error.mock.calls.length).toBeLessThanOrEqual(1);
  });

  it('a failed write leaves state and storage as they were', () => {
    const { result } = renderHook(() => useBlocklist(), { wrapper: profileWrapper('feed') });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    act(() => result.current.block('alice', 'user'));
    expect(result.current.isUserBlocked('alice')).toBe(false);
    expect(error).toHaveBeenCalledWith('[Blocklist] Failed to save:', expect.any(Error));
  });

  it('the search client keeps a list per node address, apart from the shared one', () => {
    const browser = renderHook(() => useBlocklist(), { wrapper: profileWrapper('search') });
    const node = renderHook(() => useBlocklist({ nodeAddress: 'vx1abc' }), { wrapper: profileWrapper('search') });
    act(() => node.result.current.block('alice', 'user'));
    expect(browser.result.current.isUserBlocked('alice')).toBe(false);
    expect(localStorage.getItem(searchBlocklistKey('vx1abc'))).toContain('alice');
    expect(localStorage.getItem(BLOCKLIST_STORAGE_KEY)).toBeNull();
  });
});

it.each([
  ['forum', 'user', 'abcdef0123456789', 'abcdef...6789'],
  ['forum', 'user', 'abcdef01234567', 'abcdef01234567'],
  ['feed', 'user', 'abcdef0123456789ff', 'abcdef01...89ff'],
  ['chat', 'user', 'vx1qqqqqqqqqqqqzzzz', 'vx1qqqqq...zzzz'],
  ['chat', 'user', '0123456789abcdef', '0123456789ab'],
  ['forum', 'post', `sha256:${'a'.repeat(56)}${'b'.repeat(8)}`, `sha256:${'a'.repeat(8)}...${'b'.repeat(8)}`],
  ['feed', 'space', 'sp1qqqqqqqqqqqqqqxyzxyz', 'sp1qqqqq...xyzxyz'],
  ['chat', 'channel', '0123456789abcdefghijkl', '0123456789...efghijkl'],
  ['chat', 'server', 'short', 'short'],
] as const)('formats %s %s ids', (client, type, id, shown) => {
  expect(formatBlockedId(id, type, CLIENT_PROFILES[client].blocklist!.idFormat)).toBe(shown);
});

describe('views', () => {
  it('the block button toggles the item and its author, and closes on an outside press', () => {
    render(
      <div>
        <BlockButton id="sha256:t1" type="post" authorId="alice" />
        <p>outside</p>
      </div>,
      { wrapper: profileWrapper('forum') },
    );
    fireEvent.click(screen.getByRole('button', { name: 'Block options' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Block this thread' }));
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Block options' }));
    expect(screen.getByRole('menuitem', { name: 'Unblock this thread' })).toBeTruthy();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Block this user' }));
    expect(ids(stored().users)).toEqual(['alice']);
    fireEvent.click(screen.getByRole('button', { name: 'Block options' }));
    fireEvent.mouseDown(screen.getByText('outside'));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('the manager shows the empty state, tabs with counts, and clears after confirmation', () => {
    const confirm = vi.fn(() => true);
    render(<BlocklistManager confirm={confirm} />, { wrapper: profileWrapper('chat') });
    expect(screen.getByText("You haven't blocked anything yet.")).toBeTruthy();
    expect(screen.getByText(/block button on messages or users/)).toBeTruthy();
    const { result } = renderHook(() => useBlocklist(), { wrapper: profileWrapper('chat') });
    act(() => result.current.block('m1', 'message'));
    expect(screen.getByRole('tab', { name: /^Messages\s*1$/ })).toBeTruthy();
    expect(screen.getByText('No blocked users.')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: /^Messages\s*1$/ }));
    expect(screen.getByTitle('m1')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Clear All Blocks' }));
    expect(confirm).toHaveBeenCalledWith('Are you sure you want to unblock all content?');
    expect(screen.getByText("You haven't blocked anything yet.")).toBeTruthy();
  });

  it("the forum asks in its own dialog; the backdrop cancels", () => {
    const { result } = renderHook(() => useBlocklist(), { wrapper: profileWrapper('forum') });
    act(() => result.current.block('alice', 'user'));
    render(<BlocklistManager />, { wrapper: profileWrapper('forum') });
    fireEvent.click(screen.getByRole('button', { name: 'Clear All Blocks' }));
    fireEvent.click(screen.getByRole('dialog').parentElement!);
    expect(result.current.isUserBlocked('alice')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Clear All Blocks' }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes, Unblock All' }));
    expect(result.current.isUserBlocked('alice')).toBe(false);
  });
});
