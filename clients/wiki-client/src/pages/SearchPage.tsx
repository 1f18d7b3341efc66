// Full-text search over the wiki's pages, and the route that wiki links to
// unknown pages point at, which finds a page by its title's slug.
import { failureText } from 'korvalent-frontend';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Link, useLocation, useNavigate, useSearchParams } from 'react-router-dom';

import { AuthorName } from '../components/AuthorName';
import { LoadingLine } from '../components/States';
import type { MissingLinkState } from '../components/WikiContent';
import { useSlugLookup, useWikiSearch } from '../hooks/searchReads';
import { useWikiNamespaces } from '../hooks/wikiReads';
import { namespacePath, pagePath } from '../lib/format';
import { wikiSlug } from '../lib/namespaces';
import { makeSnippet, searchPages } from '../lib/search';

const usDate = (seconds: number) => new Date(seconds * 1000).toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });

export function SearchPage(): ReactNode {
  const [params, setParams] = useSearchParams();
  const query = (params.get('q') ?? '').trim();
  const [field, setField] = useState(query);
  const [filter, setFilter] = useState('all');
  const input = useRef<HTMLInputElement>(null);
  const namespaces = useWikiNamespaces();
  useEffect(() => setField(query), [query]);
  useEffect(() => input.current?.focus(), []);
  const search = useWikiSearch(query);
  const results = useMemo(
    () => searchPages(query ? search.data : null, namespaces.data, namespaces.otherSpaces),
    [query, search.data, namespaces.data, namespaces.otherSpaces],
  );
  const nameOf = (id: string) => namespaces.data.find((ns) => ns.id === id)?.name ?? id.slice(0, 12);
  const inResults = [...new Set(results.map((r) => r.namespaceId))];
  const selectorShown = inResults.length > 1;
  // A choice the selector no longer offers would hide results with no way back.
  useEffect(() => {
    if (!selectorShown && filter !== 'all') setFilter('all');
  }, [selectorShown, filter]);
  const shown = filter === 'all' || !selectorShown ? results : results.filter((r) => r.namespaceId === filter);

  let body: ReactNode;
  if (!query)
    body = (
      <div className="kv-empty-state">
        <p>Enter a search query</p>
        <p>Search across all wiki pages and namespaces.</p>
      </div>
    );
  // Results are told apart by the namespace list: until it has come, there is nothing to show yet.
  else if ((search.loading && !search.data) || (namespaces.loading && namespaces.data.length === 0 && !namespaces.error) || (!search.data && !search.error))
    body = <LoadingLine text="Searching..." />;
  else if (search.error || (namespaces.error && namespaces.data.length === 0))
    body = (
      <div className="kv-card kv-error-card" role="alert">
        <p>{search.error ? failureText(search.error, 'Search failed') : namespaces.error}</p>
        <button
          type="button"
          className="kv-button"
          onClick={() => void (search.error ? search.refetch() : namespaces.refetch()).catch(() => {})}
        >
          Retry
        </button>
      </div>
    );
  else
    body = (
      <>
        <div className="wiki-search-head">
          <p>{`${shown.length} ${shown.length === 1 ? 'result' : 'results'} for “${query}”`}</p>
          {selectorShown ? (
            <select className="kv-input" aria-label="Namespace" value={filter} onChange={(e) => setFilter(e.target.value)}>
              <option value="all">All namespaces</option>
              {inResults.map((id) => (
                <option key={id} value={id}>
                  {nameOf(id)}
                </option>
              ))}
            </select>
          ) : null}
        </div>
        {shown.length === 0 ? (
          <div className="kv-empty-state">
            <p>No results found</p>
            <p>Try different keywords or check your spelling.</p>
          </div>
        ) : (
          <ul className="wiki-search-results">
            {shown.map((r, index) => (
              <li key={`${r.id}-${index}`} className="wiki-search-result kv-card">
                <Link className="wiki-search-title" to={pagePath(r.namespaceId, r.id)}>
                  {r.title}
                </Link>
                <p className="wiki-page-meta">
                  <Link to={namespacePath(r.namespaceId)}>{nameOf(r.namespaceId)}</Link>
                  <span>{`Last edited: ${usDate(r.lastEdited)}`}</span>
                  <span>
                    {'by '}
                    <AuthorName id={r.authorAddress} name={r.authorName} />
                  </span>
                </p>
                <p className="wiki-search-snippet">{makeSnippet(r.content, query)}</p>
              </li>
            ))}
          </ul>
        )}
      </>
    );

  return (
    <div className="wiki-page">
      <nav className="wiki-breadcrumbs" aria-label="Breadcrumbs">
        <Link to="/">Home</Link>
        <span aria-hidden="true">›</span>
        <span aria-current="page">Search</span>
      </nav>
      <h1>Search</h1>
      <form
        className="wiki-search-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (field.trim()) setParams({ q: field.trim() });
        }}
      >
        <input ref={input} className="kv-input" type="search" aria-label="Search query" placeholder="Search wiki pages..." value={field} onChange={(e) => setField(e.target.value)} />
        <button type="submit" className="kv-button">
          Search
        </button>
      </form>
      {body}
    </div>
  );
}

/** A title for a page known only by its slug: its words, the first capitalised. */
export function titleFromSlug(slug: string): string {
  const words = slug.replace(/-+/g, ' ').trim();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

export function WikiLinkResolver({ slug }: { slug: string }): ReactNode {
  const namespaces = useWikiNamespaces();
  const navigate = useNavigate();
  const followed = useLocation().state as Partial<MissingLinkState> | null;
  const from = followed?.fromNamespace;
  const lookup = useSlugLookup(slug, namespaces.data, !namespaces.loading);
  const found = lookup.state === 'found' ? lookup.target : null;
  useEffect(() => {
    if (found) navigate(pagePath(found.namespaceId, found.pageId), { replace: true });
  }, [found, navigate]);

  if (lookup.state !== 'missing') return <LoadingLine text={`Resolving “${slug}”…`} />;
  // Written where the link was followed from, else in the first namespace.
  const home = namespaces.data.find((ns) => ns.id === from) ?? namespaces.data[0];
  const title = (typeof followed?.title === 'string' && wikiSlug(followed.title) === slug ? followed.title : '') || titleFromSlug(slug);
  return (
    <div className="wiki-page">
      <h1>{`No page called “${slug}” yet`}</h1>
      <p>
        {"This wiki link points to a page that hasn't been written (or hasn't reached your node). You can "}
        <Link to="/search">search the wiki</Link>
        {' or go back '}
        <Link to="/">home</Link>.
      </p>
      {home && title ? (
        <p>
          <Link className="kv-button kv-button-primary" to={`${namespacePath(home.id)}/new?${new URLSearchParams({ title }).toString()}`}>
            {`Create “${title}” in ${home.name}`}
          </Link>
        </p>
      ) : null}
    </div>
  );
}
