import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import {
  derivePassphraseKey,
  encryptPost,
  KeyboardNavigationProvider,
  PassphraseStore,
  resetBlocklistStores,
  useBlocklist,
  type BlocklistValue,
  type Thread,
} from 'korvalent-frontend';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { TestRpcProvider } from 'korvalent-frontend/testing';

import { Pagination, pageCount, pageNumbers, type PageEntry } from './Pagination';
import { clearDecryptedPostCache, ThreadList } from './ThreadList';
import { sortThreads } from './ThreadSortControls';
import { render } from '../testing/render';

// Every key derivation of the list goes through the forum's deriver; counted here.
const derivations = vi.hoisted(() => ({ count: 0 }));
vi.mock('../workers', () => ({
  forumKeyDeriver: (passphrase: string, salt: Uint8Array) => {
    derivations.count += 1;
    return derivePassphraseKey(passphrase, salt);
  },
}));

const PAGE_STORE = Symbol.for('korvalent.passphraseStore');

function useTestPassphraseStore(): PassphraseStore {
  const key = crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  const store = new PassphraseStore({ keyProvider: () => key, storage: localStorage });
  (globalThis as unknown as Record<symbol, PassphraseStore>)[PAGE_STORE] = store;
  return store;
}

function thread(n: number, extra: Partial<Thread> = {}): Thread {
  return {
    id: `sha256:${String(n).padStart(64, '0')}`,
    spaceId: 'space',
    author: `${String(n).padStart(2, '0')}`.repeat(32),
    title: `Thread ${n}`,
    content: `Body ${n}`,
    createdAt: 1_700_000_000 + n,
    lastEngagement: 1_700_000_000 + n,
    replyCount: 0,
    ...extra,
  };
}

let blocklist: BlocklistValue | null = null;
function BlocklistProbe(): null {
  blocklist = useBlocklist();
  return null;
}

function renderList(ui: ReactNode) {
  return render(
    <TestRpcProvider value={{ rpc: null, connected: false }}>
      <MemoryRouter future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
        <KeyboardNavigationProvider>
          <BlocklistProbe />
          {ui}
        </KeyboardNavigationProvider>
      </MemoryRouter>
    </TestRpcProvider>,
  );
}

const titles = () => [...document.querySelectorAll('.forum-thread-title')].map((e) => e.textContent);

beforeEach(() => {
  localStorage.clear();
  resetBlocklistStores();
  clearDecryptedPostCache();
  derivations.count = 0;
  useTestPassphraseStore();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('paging numbers', () => {
  const G = 'gap' as const;
  it.each<[number, number, PageEntry[]]>([
    [1, pageCount(26, 25), [1, 2]],
    [1, pageCount(25, 25), [1]],
    [4, 7, [1, 2, 3, 4, 5, 6, 7]],
    [5, 10, [1, G, 4, 5, 6, G, 10]],
    [1, 10, [1, 2, G, 10]],
    [3, 10, [1, 2, 3, 4, G, 10]],
    [8, 10, [1, G, 7, 8, 9, 10]],
    [10, 10, [1, G, 9, 10]],
  ])('page %i of %i', (page, total, expected) => {
    expect(pageNumbers(page, total)).toEqual(expected);
  });

  it('labels each number, marks the current one and stops at both ends', () => {
    const onChange = vi.fn();
    const { rerender } = render(<Pagination page={1} totalPages={10} onChange={onChange} />);
    expect(screen.getByRole('button', { name: 'Previous page' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Page 1' }).getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByRole('button', { name: 'Page 10' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    expect(onChange.mock.calls).toEqual([[10], [2]]);
    rerender(<Pagination page={10} totalPages={10} onChange={onChange} />);
    expect(screen.getByRole('button', { name: 'Next page' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Page 1' }).getAttribute('aria-current')).toBeNull();
  });
});

it('sorts a copy of the page, ties in the node order', () => {
  const page = [thread(1, { replyCount: 2 }), thread(2, { replyCount: 5 }), thread(3, { replyCount: 2 }), thread(4)];
  const byReplies = sortThreads(page, 'replies').map((t) => t.title);
  expect(byReplies).toEqual(['Thread 2', 'Thread 1', 'Thread 3', 'Thread 4']);
  expect(page.map((t) => t.title)).toEqual(['Thread 1', 'Thread 2', 'Thread 3', 'Thread 4']);
  expect(sortThreads(page, 'oldest').map((t) => t.title)).toEqual(['Thread 1', 'Thread 2', 'Thread 3', 'Thread 4']);
  expect(sortThreads(page, 'newest').map((t) => t.title)).toEqual(['Thread 4', 'Thread 3', 'Thread 2', 'Thread 1']);
});

describe('blocked content', () => {
  it('leaves out blocked threads and authors and says so when nothing is left', () => {
    const page = [thread(1), thread(2)];
    renderList(<ThreadList threads={page} spaceId="space" />);
    expect(titles()).toEqual(['Thread 1', 'Thread 2']);
    act(() => blocklist!.block(page[0]!.id, 'post'));
    expect(titles()).toEqual(['Thread 2']);
    act(() => blocklist!.block(page[1]!.author, 'user'));
    expect(titles()).toEqual([]);
    expect(screen.getByText('All threads are hidden by your blocklist.')).toBeTruthy();
  });
});

describe('encrypted titles', () => {
  const PASS = 'correct horse battery';
  async function encryptedThread(n: number): Promise<Thread> {
    const sealed = await encryptPost('The secret plan', 'Meet at noon', PASS);
    return thread(n, { title: sealed.title, content: sealed.body });
  }

  it('shows only the encrypted badge without a stored passphrase', async () => {
    const locked = await encryptedThread(1);
    // The second one's body has not arrived yet.
    const pending = thread(2, { title: '[Encrypted Post]', content: '' });
    renderList(<ThreadList threads={[locked, pending]} spaceId="space" />);
    expect(titles()).toEqual(['Encrypted', 'Encrypted']);
    expect(document.querySelector('.forum-thread-title-text')).toBeNull();
    expect(document.body.textContent).not.toContain('[Encrypted Post]');
  });

  it('opens the title with the stored passphrase and derives each key once', async () => {
    const store = useTestPassphraseStore();
    const first = await encryptedThread(1);
    const second = await encryptedThread(2);
    await store.ready;
    await store.savePassphrase(first.id, 'wrong one');
    await store.setDefaultPassphrase(PASS);
    derivations.count = 0;

    const view = renderList(<ThreadList threads={[first, second]} spaceId="space" />);
    await waitFor(() => expect(titles()).toEqual(['DecryptedThe secret plan', 'DecryptedThe secret plan']));
    // The first thread: its own (wrong) passphrase, then the default; the second: the default.
    expect(derivations.count).toBe(3);

    // A re-render, a page change away and back, and a new list of the same
    // threads derive nothing again and show the title at once.
    view.rerender(
      <TestRpcProvider value={{ rpc: null, connected: false }}>
        <MemoryRouter future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
          <KeyboardNavigationProvider>
            <ThreadList threads={[second]} spaceId="space" />
          </KeyboardNavigationProvider>
        </MemoryRouter>
      </TestRpcProvider>,
    );
    view.unmount();
    renderList(<ThreadList threads={[first, second]} spaceId="space" />);
    expect(titles()).toEqual(['DecryptedThe secret plan', 'DecryptedThe secret plan']);
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    expect(derivations.count).toBe(3);
  }, 30_000);
});

it('puts the continuity banner over a thread that grew into a community, by id with or without its prefix', () => {
  const page = [thread(1), thread(2), thread(3)];
  const pointer = { communityId: 'c1', parentSpaceId: 'space', communityName: 'Rust <b>' };
  const moved = new Map([[page[1]!.id.slice('sha256:'.length), pointer]]);
  renderList(<ThreadList threads={page} spaceId="space" movedThreads={moved} />);
  const banners = [...document.querySelectorAll<HTMLAnchorElement>('.forum-moved-banner')];
  expect(banners).toHaveLength(1);
  expect(banners[0]!.closest('[data-index]')!.getAttribute('data-index')).toBe('1');
  expect(banners[0]!.textContent).toBe(
    'This conversation grew into its own space · Rust <b> — it lives on here too, and now has a dedicated home→',
  );
  expect(banners[0]!.getAttribute('href')).toBe('/spaces/space/community/c1');
  const heights = [...document.querySelectorAll<HTMLElement>('[data-index]')].map((e) => e.style.height);
  expect(heights).toEqual(['80px', '128px', '80px']);
  expect(document.querySelectorAll('.forum-thread-title')[1]!.getAttribute('href')).toBe(`/spaces/space/thread/${page[1]!.id}`);
});

describe('long pages', () => {
  it('draws only the visible rows and five more on each side, and follows the scroll', () => {
    // The list at the top of a 496 pixel window, less the pager's room: 400 pixels.
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(496);
    const page = Array.from({ length: 100 }, (_, i) => thread(i + 1));
    renderList(<ThreadList threads={page} spaceId="space" />);
    const drawn = () => [...document.querySelectorAll('[data-index]')].map((e) => Number(e.getAttribute('data-index')));
    const box = document.querySelector<HTMLElement>('.forum-thread-window')!;
    expect(box.style.height).toBe('400px');
    // Rows 0 to 4 fill 400 pixels; five more below.
    expect(drawn()).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    box.scrollTop = 4000;
    fireEvent.scroll(box);
    // Rows 50 to 54 are in view.
    expect(drawn()).toEqual(Array.from({ length: 15 }, (_, i) => 45 + i));
  });

  it('draws every row below fifty', () => {
    const page = Array.from({ length: 49 }, (_, i) => thread(i + 1));
    renderList(<ThreadList threads={page} spaceId="space" />);
    expect(document.querySelector('.forum-thread-window')).toBeNull();
    expect(document.querySelectorAll('[data-index]')).toHaveLength(49);
  });
});
