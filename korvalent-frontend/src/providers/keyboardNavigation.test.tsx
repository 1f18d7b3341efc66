// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useEffect, type ReactNode } from 'react';
import { Link, MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { CLIENT_PROFILES, profileWrapper } from '../testing/clientProfiles';

import {
  ENGAGED_TEXT,
  ENGAGING_TEXT,
  KeyboardNavigationProvider,
  NEW_THREAD_BUTTON_ID,
  NEW_THREAD_TITLE_ID,
  shortcutFor,
  threadContentId,
  useKeyboardNavigation,
  type KeyboardAction,
  type KeyPress,
} from './KeyboardNavigationProvider';

afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
});

function element(html: string): HTMLElement {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  document.body.append(holder);
  return holder.firstElementChild as HTMLElement;
}

describe('the keyboard map', () => {
  const cases: Array<[string, KeyPress, 'forum' | 'feed', KeyboardAction | null]> = [
    ['j', { key: 'j' }, 'forum', 'next'],
    ['k', { key: 'k' }, 'feed', 'previous'],
    ['Enter on the page', { key: 'Enter' }, 'forum', 'open'],
    ['n', { key: 'n' }, 'feed', 'new'],
    ['r', { key: 'r' }, 'forum', 'reply'],
    ['e', { key: 'e' }, 'forum', 'engage'],
    ['E (with Shift)', { key: 'E' }, 'forum', 'engage'],
    ['e in the feed', { key: 'e' }, 'feed', null],
    ['/', { key: '/' }, 'forum', 'search'],
    ['?', { key: '?' }, 'feed', 'help'],
    ['Backspace', { key: 'Backspace' }, 'forum', 'back'],
    ['Escape', { key: 'Escape' }, 'forum', 'close'],
    ['J (case matters)', { key: 'J' }, 'forum', null],
    ['an unmapped key', { key: 'x' }, 'forum', null],
    ['Ctrl+r (reload)', { key: 'r', ctrlKey: true }, 'forum', null],
    ['Alt+k', { key: 'k', altKey: true }, 'forum', null],
    ['Meta+n', { key: 'n', metaKey: true }, 'feed', null],
    ['a held j', { key: 'j', repeat: true }, 'forum', null],
    ['a key during composition', { key: 'n', isComposing: true }, 'forum', null],
    ['an input method key', { key: 'Process' }, 'forum', null],
  ];
  it.each(cases)('%s', (_, press, client, action) => {
    expect(shortcutFor(press, CLIENT_PROFILES[client].keyboard!)).toBe(action);
  });

  const targets: Array<[string, string, string, KeyboardAction | null]> = [
    ['j in a text input', '<input type="text">', 'j', null],
    ['j in a search input', '<input type="search">', 'j', null],
    ['j in a text area', '<textarea></textarea>', 'j', null],
    ['j in an editable element', '<div contenteditable="true"></div>', 'j', null],
    ['j on a checkbox', '<input type="checkbox">', 'j', 'next'],
    ['Enter on a button', '<button>Go</button>', 'Enter', null],
    ['Enter inside a link', '<a href="/x"><span>x</span></a>', 'Enter', null],
    ['Enter on a select', '<select><option>a</option></select>', 'Enter', null],
    ['j on a button', '<button>Go</button>', 'j', 'next'],
    ['Enter on a plain row', '<div tabindex="0">row</div>', 'Enter', 'open'],
  ];
  it.each(targets)('%s', (_, html, key, action) => {
    const target = html.includes('<span>') ? element(html).querySelector('span')! : element(html);
    if (target.hasAttribute('contenteditable')) Object.defineProperty(target, 'isContentEditable', { value: true });
    expect(shortcutFor({ key, target }, CLIENT_PROFILES.forum.keyboard!)).toBe(action);
  });

  it('takes the content id after "/thread/"', () => {
    expect(threadContentId('/spaces/s1/thread/sha256:ab12')).toBe('sha256:ab12');
    expect(threadContentId('/spaces/s1/thread/')).toBeNull();
    expect(threadContentId('/spaces/s1')).toBeNull();
  });
});

const FUTURE = { v7_startTransition: true, v7_relativeSplatPath: true } as const;
const ITEMS = ['/spaces/s/thread/sha256:aa', '/spaces/s/thread/sha256:bb', '/spaces/s/thread/sha256:cc'];

function Probe({ items }: { items?: readonly string[] }): ReactNode {
  const nav = useKeyboardNavigation();
  const { pathname } = useLocation();
  const { setItems } = nav;
  useEffect(() => {
    if (items) setItems(items);
  }, [items, setItems]);
  return (
    <div>
      <span data-testid="path">{pathname}</span>
      <span data-testid="index">{nav.selectedIndex}</span>
      <input id="search-input" aria-label="search" />
      <textarea id="quick-reply" aria-label="reply" />
    </div>
  );
}

function renderForum(engage?: (id: string) => Promise<unknown>, logger = { error: vi.fn() }) {
  render(
    <MemoryRouter initialEntries={['/spaces', '/spaces/s']} future={FUTURE}>
      <KeyboardNavigationProvider engage={engage} logger={logger}>
        <Probe items={ITEMS} />
      </KeyboardNavigationProvider>
    </MemoryRouter>,
    { wrapper: profileWrapper('forum') },
  );
  return logger;
}

const press = (key: string, init: KeyboardEventInit = {}, target: Window | Element = window) =>
  act(() => {
    fireEvent.keyDown(target, { key, ...init });
  });

describe('KeyboardNavigationProvider', () => {
  it('moves within the items, opens the selected one, resets on a new path and goes back', () => {
    renderForum();
    const index = () => screen.getByTestId('index').textContent;
    for (let i = 0; i < 4; i++) press('j');
    expect(index()).toBe('2');
    for (let i = 0; i < 4; i++) press('k');
    expect(index()).toBe('0');
    press('j');
    press('Enter');
    expect(screen.getByTestId('path').textContent).toBe('/spaces/s/thread/sha256:bb');
    expect(index()).toBe('0');
    press('Backspace');
    expect(screen.getByTestId('path').textContent).toBe('/spaces/s');
  });

  it('focuses the search box and the reply box, and ignores keys typed there', () => {
    renderForum();
    press('/');
    const search = screen.getByLabelText('search');
    expect(document.activeElement).toBe(search);
    press('j', {}, search);
    press('?', {}, search);
    expect(screen.getByTestId('index').textContent).toBe('0');
    expect(screen.queryByRole('dialog')).toBeNull();
    press('r');
    expect(document.activeElement).toBe(screen.getByLabelText('reply'));
  });

  it('shows the help with the focus on Close; Backspace stays, Escape and a click outside close it', () => {
    renderForum();
    press('?');
    const dialog = screen.getByRole('dialog', { name: 'Keyboard Shortcuts' });
    const rows = Array.from(dialog.querySelectorAll('tbody tr')).map((row) => row.querySelector('td')!.textContent);
    expect(rows).toEqual(['j', 'k', 'Enter', 'n', 'r', 'e / E', '/', '?', 'Backspace', 'Escape']);
    expect(Array.from(dialog.querySelectorAll('th')).map((th) => th.textContent)).toEqual(['Key', 'Action']);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));

    press('Backspace');
    expect(screen.getByTestId('path').textContent).toBe('/spaces/s');
    press('j');
    expect(screen.getByTestId('index').textContent).toBe('1');
    fireEvent.click(dialog);
    expect(screen.getByRole('dialog')).toBeTruthy();
    press('Escape', {}, document.activeElement!);
    expect(screen.queryByRole('dialog')).toBeNull();

    press('?');
    fireEvent.click(screen.getByRole('presentation'));
    expect(screen.queryByRole('dialog')).toBeNull();
    press('?');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the feed rows and sends "n" to the composer', () => {
    render(
      <MemoryRouter initialEntries={['/profile']} future={FUTURE}>
        <KeyboardNavigationProvider>
          <Probe />
        </KeyboardNavigationProvider>
      </MemoryRouter>,
      { wrapper: profileWrapper('feed') },
    );
    press('?');
    const actions = Array.from(screen.getByRole('dialog').querySelectorAll('tbody tr td:last-child')).map((td) => td.textContent);
    expect(actions).toContain('New post');
    expect(actions).toContain('Reply to post');
    expect(actions).toHaveLength(9);
    press('n');
    expect(screen.getByTestId('path').textContent).toBe('/compose');
  });

  it('engages the selected thread once at a time and logs a failure', async () => {
    let finish: (() => void) | undefined;
    const engage = vi.fn((_: string) => new Promise<void>((resolve) => (finish = resolve)));
    renderForum(engage);
    press('j');
    press('e');
    await act(async () => {});
    press('E');
    await act(async () => {});
    expect(engage).toHaveBeenCalledTimes(1);
    expect(engage).toHaveBeenCalledWith('sha256:bb');

    await act(async () => finish!());
    press('e');
    await act(async () => {});
    expect(engage).toHaveBeenCalledTimes(2);
    const failing = vi.fn(() => Promise.reject(new Error('rejected')));
    cleanup();
    const logger = renderForum(failing);
    press('E');
    await act(async () => {});
    expect(failing).toHaveBeenCalledWith('sha256:aa');
    await vi.waitFor(() => expect(logger.error).toHaveBeenCalledWith('[Keyboard] Engage failed:', expect.any(Error)));
    press('e');
    await act(async () => {});
    expect(failing).toHaveBeenCalledTimes(2);
  });

  it('says that "e" engages, and how the engagement ended', async () => {
    let finish: ((error?: Error) => void) | undefined;
    const engage = vi.fn(() => new Promise<void>((resolve, reject) => (finish = (error) => (error ? reject(error) : resolve()))));
    renderForum(engage);
    press('e');
    expect(screen.getByRole('status').textContent).toBe(ENGAGING_TEXT);
    await act(async () => {});
    await act(async () => finish!());
    expect(screen.getByRole('status').textContent).toBe(ENGAGED_TEXT);
    press('e');
    await act(async () => {});
    await act(async () => finish!(new Error('Identity is not sponsored')));
    expect(screen.getByRole('alert').textContent).toBe('Engagement failed: Identity is not sponsored');
  });

  it('"n" on a space page opens its new-thread form, whose title takes the focus', () => {
    render(
      <MemoryRouter initialEntries={['/spaces/s']} future={FUTURE}>
        <KeyboardNavigationProvider>
          <Routes>
            <Route
              path="/spaces/s"
              element={
                <Link id={NEW_THREAD_BUTTON_ID} to="/spaces/s/new">
                  New Thread
                </Link>
              }
            />
            <Route path="/spaces/s/new" element={<input id={NEW_THREAD_TITLE_ID} aria-label="title" />} />
          </Routes>
        </KeyboardNavigationProvider>
      </MemoryRouter>,
      { wrapper: profileWrapper('forum') },
    );
    press('n');
    const title = screen.getByLabelText('title');
    expect(document.activeElement).not.toBe(title);
    press('n');
    expect(document.activeElement).toBe(title);
  });

  it('opens nothing on a page that registered no list of its own', () => {
    function Elsewhere(): ReactNode {
      return <span data-testid="path">{useLocation().pathname}</span>;
    }
    render(
      <MemoryRouter initialEntries={['/spaces/s']} future={FUTURE}>
        <KeyboardNavigationProvider>
          <Routes>
            <Route path="/spaces/s" element={<><Probe items={ITEMS} /><Link to="/settings">Settings</Link></>} />
            <Route path="/settings" element={<Elsewhere />} />
          </Routes>
        </KeyboardNavigationProvider>
      </MemoryRouter>,
      { wrapper: profileWrapper('forum') },
    );
    fireEvent.click(screen.getByRole('link', { name: 'Settings' }));
    press('Enter');
    expect(screen.getByTestId('path').textContent).toBe('/settings');
  });

  it('fails outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const Bare = () => <span>{useKeyboardNavigation().selectedIndex}</span>;
    expect(() => render(<Bare />)).toThrow('useKeyboardNavigation must be used within a KeyboardNavigationProvider');
    vi.restoreAllMocks();
  });
});
