import { SEARCH_INPUT_ID } from 'korvalent-frontend';
import { useEffect, useState, type FormEvent, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';

/** The query the search page shows, or null on any other page. */
function shownQuery(pathname: string, search: string): string | null {
  if (pathname !== '/search') return null;
  return (new URLSearchParams(search).get('q') ?? '').trim();
}

export function SearchBox(): ReactNode {
  const navigate = useNavigate();
  const { pathname, search } = useLocation();
  const [query, setQuery] = useState('');
  // The box and the search page's own form say the same: a search made on
  // the page (or a link to one) puts its query here too.
  const pageQuery = shownQuery(pathname, search);
  useEffect(() => {
    if (pageQuery !== null) setQuery(pageQuery);
  }, [pageQuery]);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = query.trim();
    if (trimmed) navigate(`/search?q=${encodeURIComponent(trimmed)}`);
  };
  return (
    <form className="forum-search" role="search" onSubmit={submit}>
      <label htmlFor={SEARCH_INPUT_ID} className="forum-visually-hidden">
        Search forums
      </label>
      <input
        className="kv-input"
        id={SEARCH_INPUT_ID}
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
