// Single-key shortcuts on the whole page for the list-shaped clients (those
// whose profile has keyboard options): a selection over the rows a list page registers,
// opening, composing, replying, searching, engaging, and a help dialog.
// The clients differ only in a few keys, so they are options of one
// provider rather than two copies.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from 'react';
import { useLocation, useNavigate } from 'react-router-dom';

import { useClientProfile } from '../client/profile';
import { BACKDROP_STYLE, useDialogFocus } from '../components/useDialogFocus';
import type { Logger } from '../shared/logger';
import { revealInScroller } from '../shared/reveal';
import { errorMessage } from '../rpc/rpcErrors';
import type { KeyboardClientOptions } from './keyboardOptions';

export type { KeyboardClientOptions };


export type KeyboardAction =
  | 'next'
  | 'previous'
  | 'open'
  | 'new'
  | 'reply'
  | 'engage'
  | 'search'
  | 'help'
  | 'back'
  | 'close';

/** What the map looks at of a key press. */
export interface KeyPress {
  key: string;
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
  repeat?: boolean;
  isComposing?: boolean;
  target?: EventTarget | null;
}

const KEY_ACTIONS: Readonly<Record<string, KeyboardAction>> = {
  j: 'next',
  k: 'previous',
  Enter: 'open',
  n: 'new',
  r: 'reply',
  e: 'engage',
  E: 'engage',
  '/': 'search',
  '?': 'help',
  Backspace: 'back',
  Escape: 'close',
};

/** Input types that take typed text; a key pressed there is the user's text. */
const NON_TEXT_INPUTS = new Set(['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit']);

function isElement(target: EventTarget | null | undefined): target is HTMLElement {
  return typeof HTMLElement !== 'undefined' && target instanceof HTMLElement;
}

function takesText(target: HTMLElement): boolean {
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === 'TEXTAREA') return true;
  if (tag === 'INPUT') return !NON_TEXT_INPUTS.has((target as HTMLInputElement).type);
  return false;
}

/** Enter on these already means something: pressing, following, choosing. */
function activatesOnEnter(target: HTMLElement): boolean {
  return target.closest('button, a[href], select, summary, [role="button"], [role="link"], input') !== null;
}

/**
 * The action a key press stands for, or null. Chords (Ctrl, Alt, Meta) are
 * the browser's and the system's, a held key would repeat the action
 * dozens of times, and keys typed during an input method's composition
 * belong to the text being composed; none of them is a shortcut. Shift is
 * part of the key value ("?" and "E" need it), so it is not looked at.
 */
export function shortcutFor(press: KeyPress, options: Readonly<KeyboardClientOptions>): KeyboardAction | null {
  if (press.ctrlKey || press.altKey || press.metaKey || press.repeat || press.isComposing) return null;
  if (press.key === 'Process') return null;
  const action = KEY_ACTIONS[press.key];
  if (!action) return null;
  if (action === 'engage' && !options.engage) return null;
  const target = press.target;
  if (isElement(target)) {
    if (takesText(target)) return null;
    if (action === 'open' && activatesOnEnter(target)) return null;
  }
  return action;
}

export interface ShortcutRow {
  keys: readonly string[];
  action: string;
}

function rowsFor(item: string, engage: boolean): readonly ShortcutRow[] {
  return [
    { keys: ['j'], action: 'Move selection down' },
    { keys: ['k'], action: 'Move selection up' },
    { keys: ['Enter'], action: 'Open selected item' },
    { keys: ['n'], action: `New ${item}` },
    { keys: ['r'], action: `Reply to ${item}` },
    ...(engage ? [{ keys: ['e', 'E'], action: `Engage with selected ${item}` }] : []),
    { keys: ['/'], action: 'Focus search' },
    { keys: ['?'], action: 'Show this help' },
    { keys: ['Backspace'], action: 'Go back' },
    { keys: ['Escape'], action: 'Close modal' },
  ];
}

export function shortcutRows({ item, engage }: Readonly<KeyboardClientOptions>): readonly ShortcutRow[] {
  return rowsFor(item, engage);
}

/** Element ids the shortcuts look up in the page. */
export const QUICK_REPLY_ID = 'quick-reply';
export const SEARCH_INPUT_ID = 'search-input';
export const NEW_THREAD_TITLE_ID = 'new-thread-title';
/** The space view's "New Thread" link: "n" follows it where no form is shown. */
export const NEW_THREAD_BUTTON_ID = 'new-thread-button';
export const COMPOSE_PATH = '/compose';


/** The content id of a thread row's path: what follows "/thread/". */
export function threadContentId(path: string): string | null {
  const at = path.indexOf('/thread/');
  if (at < 0) return null;
  const id = path.slice(at + '/thread/'.length);
  return id === '' ? null : id;
}

export const ENGAGING_TEXT = 'Engaging with the selected thread...';
export const ENGAGED_TEXT = 'Engaged with the selected thread.';
export const ENGAGE_FAILED_TEXT = 'Engagement failed';
/** How long the outcome of an engagement stays on screen. */
export const ENGAGE_NOTICE_MS = 5_000;

interface EngageNotice {
  text: string;
  failed: boolean;
}

export interface KeyboardNavigationValue {
  selectedIndex: number;
  setSelectedIndex(index: number): void;
  items: readonly string[];
  setItems(paths: readonly string[]): void;
  isShortcutsModalOpen: boolean;
  openShortcutsModal(): void;
  closeShortcutsModal(): void;
}

const KeyboardNavigationContext = createContext<KeyboardNavigationValue | null>(null);
const NO_ITEMS: readonly string[] = [];

export function useKeyboardNavigation(): KeyboardNavigationValue {
  const value = useContext(KeyboardNavigationContext);
  if (!value) throw new Error('useKeyboardNavigation must be used within a KeyboardNavigationProvider');
  return value;
}

export interface KeyboardNavigationProviderProps {
  /**
   * Engages the content with this id (the part of the selected row's
   * path after "/thread/"). Absent while engaging is not possible (not
   * connected, no public key yet); "e" then does nothing.
   */
  engage?: (contentId: string) => Promise<unknown>;
  logger?: Pick<Logger, 'error'>;
  children?: ReactNode;
}

function useKeyboardOptions(): Readonly<KeyboardClientOptions> {
  const options = useClientProfile().keyboard;
  if (!options) throw new Error('KeyboardNavigationProvider needs a client profile with keyboard options');
  return options;
}

export function KeyboardNavigationProvider({ engage, logger, children }: KeyboardNavigationProviderProps): ReactNode {
  const options = useKeyboardOptions();
  const navigate = useNavigate();
  const { pathname, search } = useLocation();
  const [selectedIndex, setSelectedIndex] = useState(0);
  const [registered, setRegistered] = useState<{ at: string; paths: readonly string[] }>({ at: '', paths: [] });
  const [isShortcutsModalOpen, setModalOpen] = useState(false);
  const [notice, setNotice] = useState<EngageNotice | null>(null);

  // A new query is a new list too (the search page keeps its path).
  useEffect(() => setSelectedIndex(0), [pathname, search]);

  // The rows belong to the route they were registered on: a page without
  // a list of its own has none, so Enter there never opens a row of the
  // page before.
  const here = `${pathname}${search}`;
  const hereRef = useRef(here);
  hereRef.current = here;
  const setItems = useCallback((paths: readonly string[]) => setRegistered({ at: hereRef.current, paths: [...paths] }), []);
  const items = registered.at === here ? registered.paths : NO_ITEMS;

  useEffect(() => {
    if (!notice || notice.text === ENGAGING_TEXT) return;
    const timer = setTimeout(() => setNotice(null), ENGAGE_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);
  const openShortcutsModal = useCallback(() => setModalOpen(true), []);
  const closeShortcutsModal = useCallback(() => setModalOpen(false), []);

  // The window listener reads the latest state through a ref so it is
  // registered once rather than on every selection change.
  const state = useRef({ selectedIndex, items, isShortcutsModalOpen, engage, logger, navigate });
  state.current = { selectedIndex, items, isShortcutsModalOpen, engage, logger, navigate };
  // One engagement at a time: each mines a proof of work on the page, so a
  // second press would only queue work for the same thread.
  const engaging = useRef(false);

  useEffect(() => {
    // The target comes into view in its pane: focus alone leaves a reply
    // box below the window where it was.
    const focusById = (id: string) => {
      const element = document.getElementById(id);
      if (!element) return false;
      element.focus({ preventScroll: true });
      revealInScroller(element, { block: 'center' });
      return true;
    };
    const onKeyDown = (event: KeyboardEvent) => {
      const action = shortcutFor(event, options);
      if (!action) return;
      const current = state.current;
      switch (action) {
        case 'next':
          // With no items this leaves no row selected (-1), as nothing is there to select.
          setSelectedIndex((index) => Math.min(index + 1, current.items.length - 1));
          break;
        case 'previous':
          setSelectedIndex((index) => Math.max(index - 1, 0));
          break;
        case 'open': {
          // A row that leads nowhere (a result without a page) has an empty path.
          const path = current.items[current.selectedIndex];
          if (path) current.navigate(path);
          break;
        }
        case 'new': {
          const composePath = options.composePath;
          if (composePath) {
            current.navigate(composePath);
            break;
          }
          if (focusById(NEW_THREAD_TITLE_ID)) {
            event.preventDefault();
            break;
          }
          // A space's page offers its form behind a link; the form takes the focus when it opens.
          const link = document.getElementById(NEW_THREAD_BUTTON_ID);
          if (link) {
            event.preventDefault();
            link.click();
          }
          break;
        }
        case 'reply': {
          // A page whose reply box opens behind a button (a post's page) marks the button.
          const target = document.getElementById(QUICK_REPLY_ID);
          if (target instanceof HTMLButtonElement) {
            event.preventDefault();
            if (!target.disabled) target.click();
          } else if (focusById(QUICK_REPLY_ID)) event.preventDefault();
          break;
        }
        case 'engage': {
          const path = current.items[current.selectedIndex];
          const contentId = path === undefined ? null : threadContentId(path);
          if (!current.engage || !contentId || engaging.current) break;
          engaging.current = true;
          const log = current.logger ?? console;
          // The work takes seconds: the user sees that it started and how it ended.
          setNotice({ text: ENGAGING_TEXT, failed: false });
          Promise.resolve()
            .then(() => current.engage!(contentId))
            .then(
              () => setNotice({ text: ENGAGED_TEXT, failed: false }),
              (error: unknown) => {
                log.error('[Keyboard] Engage failed:', error);
                setNotice({ text: `${ENGAGE_FAILED_TEXT}: ${errorMessage(error, 'unknown error')}`, failed: true });
              },
            )
            .finally(() => {
              engaging.current = false;
            });
          break;
        }
        case 'search':
          event.preventDefault();
          focusById(SEARCH_INPUT_ID);
          break;
        case 'help':
          setModalOpen(true);
          break;
        case 'back':
          if (!current.isShortcutsModalOpen) {
            event.preventDefault();
            current.navigate(-1);
          }
          break;
        case 'close':
          setModalOpen(false);
          break;
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [options]);

  const value = useMemo<KeyboardNavigationValue>(
    () => ({ selectedIndex, setSelectedIndex, items, setItems, isShortcutsModalOpen, openShortcutsModal, closeShortcutsModal }),
    [selectedIndex, items, setItems, isShortcutsModalOpen, openShortcutsModal, closeShortcutsModal],
  );

  return (
    <KeyboardNavigationContext.Provider value={value}>
      {children}
      {notice && (
        <p
          className={`kv-root kv-keyboard-notice${notice.failed ? ' kv-error-text' : ''}`}
          role={notice.failed ? 'alert' : 'status'}
          style={NOTICE_STYLE}
        >
          {notice.text}
        </p>
      )}
      <ShortcutsDialog options={options} isOpen={isShortcutsModalOpen} onClose={closeShortcutsModal} />
    </KeyboardNavigationContext.Provider>
  );
}

// Above the status bar, out of the way of the page's own controls.
const NOTICE_STYLE: CSSProperties = {
  position: 'fixed',
  right: 16,
  bottom: 48,
  zIndex: 900,
  margin: 0,
  padding: '8px 12px',
  borderRadius: 8,
  background: 'var(--kv-panel, #1f2430)',
  border: '1px solid var(--kv-border, #333)',
  color: 'var(--kv-text, #eee)',
  boxShadow: '0 4px 16px rgba(0, 0, 0, 0.35)',
};

interface ShortcutsDialogProps {
  options: Readonly<KeyboardClientOptions>;
  isOpen: boolean;
  onClose(): void;
}

function ShortcutsDialog({ options, isOpen, onClose }: ShortcutsDialogProps): ReactNode {
  const box = useRef<HTMLDivElement>(null);
  const close = useRef<HTMLButtonElement>(null);
  useDialogFocus(isOpen, box, { initial: close, onEscape: onClose });
  if (!isOpen) return null;
  return (
    <div
      className="kv-backdrop kv-root"
      style={BACKDROP_STYLE}
      role="presentation"
      onClick={(event) => event.target === event.currentTarget && onClose()}
    >
      <div ref={box} className="kv-modal kv-shortcuts-dialog" role="dialog" aria-modal="true" aria-labelledby="kv-shortcuts-title">
        <h2 id="kv-shortcuts-title">
          Keyboard Shortcuts
        </h2>
        <table className="kv-table">
          <thead>
            <tr>
              <th scope="col">Key</th>
              <th scope="col">Action</th>
            </tr>
          </thead>
          <tbody>
            {shortcutRows(options).map((row) => (
              <tr key={row.keys.join(' ')}>
                <td>
                  {row.keys.map((key, i) => (
                    <span key={key}>
                      {i > 0 && ' / '}
                      <kbd className="kv-mono">{key}</kbd>
                    </span>
                  ))}
                </td>
                <td>{row.action}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <div className="kv-dialog-end">
          <button ref={close} type="button" className="kv-button" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
