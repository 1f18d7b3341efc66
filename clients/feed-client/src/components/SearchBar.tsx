// The feed's search box: Ctrl/⌘+K from anywhere, Escape to clear or leave.
import { SEARCH_INPUT_ID } from 'korvalent-frontend';
import { useEffect, useRef, type ReactNode } from 'react';

export interface SearchBarProps {
  value: string;
  onChange(value: string): void;
  placeholder?: string;
  className?: string;
}

export function SearchBar({ value, onChange, placeholder = 'Search feed...', className }: SearchBarProps): ReactNode {
  const input = useRef<HTMLInputElement>(null);
  // The keyboard's "/" looks the box up by this id.
  const id = SEARCH_INPUT_ID;
  const mac = typeof navigator !== 'undefined' && navigator.platform.includes('Mac');
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        input.current?.focus();
        input.current?.select();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <div className={`feed-search${className ? ` ${className}` : ''}`}>
      <label htmlFor={id} className="feed-visually-hidden">
        Search feed
      </label>
      <input
        id={id}
        ref={input}
        className="kv-input"
        type="text"
        role="searchbox"
        value={value}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          if (value) onChange('');
          else input.current?.blur();
        }}
      />
      {value ? (
        <button
          type="button"
          className="feed-search-clear"
          aria-label="Clear search"
          onClick={() => {
            onChange('');
            input.current?.focus();
          }}
        >
          ×
        </button>
      ) : (
        <span className="feed-search-hint" aria-hidden="true">
          <kbd>{mac ? '⌘' : 'Ctrl'}</kbd>
          <kbd>K</kbd>
        </span>
      )}
    </div>
  );
}
