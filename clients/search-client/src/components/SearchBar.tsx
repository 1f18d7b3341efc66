// The search field of the home and results pages: recent searches while the
// text is short, the node's completions from two characters on, chosen with
// the keyboard or the mouse.
import { SEARCH_INPUT_ID } from 'korvalent-frontend';
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';

import { SUGGEST_MIN_LENGTH, useSearchSuggestions } from '../hooks/useSearchSuggestions.ts';

export const LISTBOX_ID = 'search-suggestions-listbox';
const optionId = (i: number) => `search-suggestion-${i}`;
const HISTORY_SHOWN = 5;

export interface SearchBarProps {
  initialQuery?: string;
  onSearch(query: string): void;
  placeholder?: string;
  large?: boolean;
  autoFocus?: boolean;
  /** The user's recent searches, newest first. */
  history: readonly string[];
}

export function SearchBar({
  initialQuery = '',
  onSearch,
  placeholder = 'Search posts, spaces, users...',
  large = false,
  autoFocus = false,
  history,
}: SearchBarProps): ReactNode {
  const [text, setText] = useState(initialQuery);
  const [open, setOpen] = useState(false);
  const [selected, setSelected] = useState<number | null>(null);
  const box = useRef<HTMLFormElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const { suggestions } = useSearchSuggestions(text);

  // A new address (a search chosen elsewhere) fills the field.
  useEffect(() => setText(initialQuery), [initialQuery]);
  // The focus given on arrival is not the user's: it opens no drop-down
  // over the page.
  const arriving = useRef(false);
  useEffect(() => {
    if (!autoFocus) return;
    arriving.current = true;
    field.current?.focus();
    arriving.current = false;
  }, [autoFocus]);
  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const short = text.length < SUGGEST_MIN_LENGTH;
  const entries = short ? history.slice(0, HISTORY_SHOWN) : suggestions;
  const shown = open && entries.length > 0;
  const active = shown && selected !== null && selected < entries.length ? selected : null;

  const offer = () => {
    if ((short && history.length > 0) || suggestions.length > 0) setOpen(true);
  };
  const submit = (value: string) => {
    const query = value.trim();
    setOpen(false);
    setSelected(null);
    if (query) onSearch(query);
  };
  const choose = (entry: string) => {
    setText(entry);
    submit(entry);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!shown) {
      if (event.key === 'Enter') {
        event.preventDefault();
        submit(text);
      }
      return;
    }
    switch (event.key) {
      case 'ArrowDown':
        event.preventDefault();
        setSelected(active === null || active >= entries.length - 1 ? 0 : active + 1);
        break;
      case 'ArrowUp':
        event.preventDefault();
        setSelected(active === null || active === 0 ? entries.length - 1 : active - 1);
        break;
      case 'Enter':
        event.preventDefault();
        if (active !== null) choose(entries[active]);
        else submit(text);
        break;
      case 'Escape':
        event.preventDefault();
        setOpen(false);
        setSelected(null);
        break;
      case 'Tab':
        if (active !== null) {
          event.preventDefault();
          setText(entries[active]);
        }
        break;
    }
  };

  return (
    <form
      ref={box}
      role="search"
      className={`search-box${large ? ' search-box-large' : ''}`}
      onSubmit={(event) => {
        event.preventDefault();
        submit(text);
      }}
    >
      <div className="search-field">
        <span className="search-field-mark" aria-hidden="true">
          🔍
        </span>
        <input
          ref={field}
          id={SEARCH_INPUT_ID}
          type="text"
          role="combobox"
          aria-label="Search query"
          aria-autocomplete="list"
          aria-expanded={shown}
          aria-controls={LISTBOX_ID}
          aria-activedescendant={active !== null ? optionId(active) : undefined}
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          placeholder={placeholder}
          value={text}
          onChange={(event) => {
            const value = event.target.value;
            setText(value);
            setSelected(null);
            setOpen(value.length >= SUGGEST_MIN_LENGTH || history.length > 0);
          }}
          onFocus={() => {
            if (!arriving.current) offer();
          }}
          // A click into the field that already had the focus on arrival.
          onClick={offer}
          onKeyDown={onKeyDown}
        />
        {text ? (
          <button
            type="button"
            className="search-clear"
            aria-label="Clear search"
            title="Clear search"
            onClick={() => {
              setText('');
              setOpen(false);
              setSelected(null);
              field.current?.focus();
            }}
          >
            ×
          </button>
        ) : null}
        <button type="submit" className="kv-button kv-button-primary search-submit" aria-label="Search">
          Search
        </button>
      </div>
      {shown ? (
        <ul id={LISTBOX_ID} role="listbox" className="search-suggestions" aria-label={short ? 'Recent searches' : 'Suggestions'}>
          {entries.map((entry, i) => (
            <li
              key={`${i}:${entry}`}
              id={optionId(i)}
              role="option"
              aria-selected={active === i}
              className={`search-suggestion${active === i ? ' search-suggestion-active' : ''}`}
              onMouseEnter={() => setSelected(i)}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => choose(entry)}
            >
              <span aria-hidden="true" className="search-suggestion-mark">
                {short ? '🕒' : '🔍'}
              </span>
              <span className="search-suggestion-text">{entry}</span>
            </li>
          ))}
        </ul>
      ) : null}
    </form>
  );
}
