// The search as a user meets it, over the real stand-in: queries of
// operators alone, spaces and authors by name, encrypted and sponsored
// threads on their cards, a block taken back and one storage did not keep,
// a history that storage cannot keep, and the page's choices kept across a
// result opened in the forum and back.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { setEmbedded } from 'korvalent-frontend/testing';
import { describe, expect, it, vi } from 'vitest';

import { SearchRoutes } from './App.tsx';
import { MainLayout } from './components/MainLayout.tsx';
import { HISTORY_KEY } from './hooks/useSearchHistory.ts';
import { render } from './testing/render';
import { onNode, standIn } from './testing/standIn';

const ROSA = 'a1'.repeat(32);
const GRETEL = 'a2'.repeat(32);
const CIPHERTEXT = '[ENCRYPTED:v1:QUJDREVGR0hJSktMTU5PUA==]';
const OLD = 1_735_700_000; // December 2024
const OLDER = 1_700_000_000; // November 2023
// Texts that begin with their own title, one at the snippet's length and one past it.
const text200 = `Ruler\n\n${'y'.repeat(193)}`;
const text201 = `Ruler\n\n${'y'.repeat(194)}`;

const node = standIn({
  spaces: [{ name: 'Garden' }, { name: 'Kitchen' }, { name: 'Workshop' }],
  profiles: [
    { user: ROSA, display_name: 'Rosa' },
    { user: GRETEL, display_name: 'Gretel' },
  ],
  sponsorships: [{ key: ROSA, sponsor: 'node' }],
  posts: [
    { ref: 'beds', space: 'Garden', author: ROSA, title: 'Raised beds', body: 'Cedar lasts longest.', created_at: OLD, media_refs: [`sha256:${'ab'.repeat(32)}`] },
    { ref: 'soup', space: 'Kitchen', author: GRETEL, title: 'Soup night', body: 'Leek and potato.' },
    { ref: 'secret', space: 'Garden', author: GRETEL, title: '[Encrypted Post]', body: CIPHERTEXT },
    { space: 'Workshop', title: 'Ruler', body: text200, created_at: OLDER },
    { space: 'Workshop', title: 'Ruler', body: text201, created_at: OLDER - 1 },
  ],
  reactions: [{ content: 'soup', user: ROSA }],
});

const app = (path: string) =>
  onNode(
    node.rpc,
    <MainLayout>
      <SearchRoutes />
    </MainLayout>,
    path,
  );

const titles = () => [...document.querySelectorAll('.search-list .search-card-title')].map((t) => t.textContent);
const searchFor = (q: string) => `/search?q=${encodeURIComponent(q)}`;

describe('queries', () => {
  it.each<[string, string[]]>([
    ['author:Rosa', ['Raised beds']],
    ['author:gretel type:thread', ['[Encrypted Post]', 'Soup night']],
    ['type:thread', ['Ruler', 'Ruler', '[Encrypted Post]', 'Soup night', 'Raised beds']],
    ['has:media', ['Raised beds']],
    ['reactions:1', ['Soup night']],
    ['reactions:>=2', []],
    ['after:2026-01-01 type:thread', ['[Encrypted Post]', 'Soup night']],
    ['space:Kitchen', ['Soup night']],
    ['space:garden author:Rosa', ['Raised beds']],
    ['soup space:Kitchen', ['Soup night']],
  ])('"%s" finds what meets it', async (q, expected) => {
    render(app(searchFor(q)));
    await (expected.length > 0 ? screen.findByText(/^About \d+ results?/) : screen.findByText(`No results found for "${q}"`));
    expect(titles()).toEqual(expected);
  });

  it.each(['???', '"!!" ...'])('text of punctuation alone (%s) finds nothing and says so', async (q) => {
    render(app(searchFor(q)));
    expect(await screen.findByText(`No results found for "${q}"`)).toBeTruthy();
    expect(titles()).toEqual([]);
    expect(screen.queryByRole('navigation', { name: 'Pagination' })).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a space name that names no space finds nothing, without an error on screen', async () => {
    render(app(searchFor('space:Nowhere')));
    expect(await screen.findByText('No results found for "space:Nowhere"')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.body.textContent).not.toMatch(/RPC Error|invalid space id/i);
  });
});

describe('cards', () => {
  it('an encrypted thread shows the placeholder and the badge, a plain one its text without the title, a sponsored one its badge', async () => {
    render(app(searchFor('type:thread')));
    await screen.findByText(/^About 5 results/);
    const card = (title: string) => screen.getByText(title, { selector: '.search-card-title *' }).closest('article')!;
    const secret = card('[Encrypted Post]');
    expect(within(secret).getByText('This content is in a private space.')).toBeTruthy();
    expect(within(secret).getByText('Encrypted')).toBeTruthy();
    expect(document.body.textContent).not.toContain('QUJDREVGR0hJSktMTU5PUA');
    const beds = card('Raised beds');
    expect(beds.querySelector('.search-snippet')!.textContent).toBe('Cedar lasts longest.');
    expect(within(beds).getByTitle('Posted via sponsorship')).toBeTruthy();
    expect(within(card('Soup night')).queryByTitle('Posted via sponsorship')).toBeNull();
  });

  it('a text that begins with its own title is shown and measured whole: "..." past 200 characters, none at 200', async () => {
    render(app(searchFor('ruler')));
    await screen.findByText(/^About 2 results/);
    const snippets = [...document.querySelectorAll('.search-list .search-snippet')].map((p) => p.textContent!);
    expect(snippets.sort()).toEqual([text200, `${text201.slice(0, 200)}...`].sort());
  });
});

describe('blocking', () => {
  it('a block from a result can be undone from its notice, and from the block list', async () => {
    render(app(searchFor('author:Rosa')));
    await screen.findByText('Raised beds');
    fireEvent.click(screen.getByRole('button', { name: 'Block options' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Block this user' }));
    expect(screen.queryByText('Raised beds')).toBeNull();
    const notice = screen.getByText('User blocked: hidden from your results.').closest('.kv-toast') as HTMLElement;
    fireEvent.click(within(notice).getByRole('button', { name: 'Undo' }));
    expect(screen.getByText('Raised beds')).toBeTruthy();
    expect(screen.queryByText('User blocked: hidden from your results.')).toBeNull();

    // Blocked again, it is taken back on the block list the header leads to.
    fireEvent.click(screen.getByRole('button', { name: 'Block options' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Block this user' }));
    fireEvent.click(screen.getByRole('link', { name: 'Blocklist' }));
    expect(await screen.findByText('Blocked Content')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Unblock' }));
    expect(screen.getByText("You haven't blocked anything yet.")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem('korvalent-search-blocklist')!).users).toEqual([]);
  });
});

describe('a block storage does not keep', () => {
  it.each<[string, (this: Storage, key: string, value: string) => void]>([
    ['refuses the write', () => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    }],
    ['drops it without a word', () => undefined],
  ])('when storage %s, hides nothing and says the block failed', async (_, setItem) => {
    render(app(searchFor('author:Rosa')));
    await screen.findByText('Raised beds');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(setItem);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    fireEvent.click(screen.getByRole('button', { name: 'Block options' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Block this user' }));
    expect(screen.getByText('Raised beds')).toBeTruthy();
    expect(screen.getByText('User not blocked: the change could not be saved.')).toBeTruthy();
    expect(screen.queryByText('User blocked: hidden from your results.')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Block options' }));
    expect(screen.getByRole('menuitem', { name: 'Block this user' })).toBeTruthy();
  });
});

describe('history and the page kept', () => {
  it('keeps every search in memory when storage cannot be read', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('storage is locked');
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(app(searchFor('soup')));
    await screen.findByText(/^About 1 result/);
    fireEvent.change(screen.getByRole('combobox', { name: 'Search query' }), { target: { value: 'leek' } });
    fireEvent.submit(screen.getByRole('combobox', { name: 'Search query' }).closest('form')!);
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe(searchFor('leek')));
    await screen.findByText(/^About 1 result/);
    fireEvent.change(screen.getByRole('combobox', { name: 'Search query' }), { target: { value: '' } });
    const recent = screen.getByRole('listbox', { name: 'Recent searches' });
    expect([...recent.querySelectorAll('.search-suggestion-text')].map((o) => o.textContent)).toEqual(['leek', 'soup']);
  });

  it('opens no drop-down on arrival, only when the user goes into the field', async () => {
    localStorage.setItem(HISTORY_KEY, JSON.stringify(['soup']));
    render(app('/'));
    const field = await screen.findByRole('combobox', { name: 'Search query' });
    await waitFor(() => expect(document.activeElement).toBe(field));
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.click(field);
    expect(screen.getByRole('listbox', { name: 'Recent searches' })).toBeTruthy();
  });

  it('comes back from a result opened in the forum with its tab, sort and time filter', async () => {
    setEmbedded(true);
    // The shell's window has the results page behind the hand-over.
    vi.spyOn(window.history, 'length', 'get').mockReturnValue(2);
    render(app(searchFor('type:thread')));
    await screen.findByText('Raised beds');
    fireEvent.click(screen.getByRole('tab', { name: 'Threads' }));
    fireEvent.change(screen.getByLabelText('Sort:'), { target: { value: 'recent' } });
    fireEvent.change(screen.getByLabelText('Time:'), { target: { value: 'year' } });
    await waitFor(() => expect(screen.queryByText('Raised beds')).toBeNull());
    fireEvent.click(await screen.findByRole('link', { name: 'Soup night' }));
    expect(await screen.findByText('Opening post...')).toBeTruthy();
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe(searchFor('type:thread')));
    await screen.findByText('Soup night');
    expect(screen.getByRole('tab', { name: 'Threads' }).getAttribute('aria-selected')).toBe('true');
    expect((screen.getByLabelText('Sort:') as HTMLSelectElement).value).toBe('recent');
    expect((screen.getByLabelText('Time:') as HTMLSelectElement).value).toBe('year');
    expect(screen.queryByText('Raised beds')).toBeNull();
  });
});
