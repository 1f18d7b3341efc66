import { useState, type FormEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

export function SearchBox(): ReactNode {
  const navigate = useNavigate();
  const [query, setQuery] = useState('');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = query.trim();
    if (trimmed) navigate(`/search?q=${encodeURIComponent(trimmed)}`);
  };
  return (
    <form className="forum-search" role="search" onSubmit={submit}>
      <label htmlFor="search-input" className="forum-visually-hidden">
        Search forums
      </label>
      <input
        className="kv-input"
        id="search-input"
        type="search"
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        placeholder="Search (Press / to focus)"
        autoComplete="off"
      />
      <kbd aria-hidden="true">/</kbd>
    </form>
  );
}
