import { SEARCH_INPUT_ID } from 'korvalent-frontend';
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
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
  // the page (or a link to one) puts its query here too. Leaving the results
  // takes their query away with them; what the user typed and did not send
  // stays.
  const pageQuery = shownQuery(pathname, search);
  const taken = useRef<string | null>(null);
  useEffect(() => {
    if (pageQuery !== null) {
      taken.current = pageQuery;
      setQuery(pageQuery);
      return;
    }
    const left = taken.current;
    taken.current = null;
    if (left !== null) setQuery((shown) => (shown === left ? '' : shown));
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
