// "/search?q=...": the node's search over spaces, threads, replies and
// people, then the space list to browse. Every text from the node or the
// query is shown as text. Without a query the input takes the focus: it is
// what the page is for.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router-dom';

import { useSearch } from '../hooks/useSearch';
import { revealInScroller, useKeyboardNavigation } from 'korvalent-frontend';

import { OpenInChat } from '../components/ChatChannels';
import { useSpaces, type ForumSpacesState } from '../hooks/content';
import { counted, searchCard, type SearchCard, type SearchCardKind } from '../lib/search';
import '../styles/search.css';

const NO_CARDS: readonly SearchCard[] = [];

const BADGES: Readonly<Record<SearchCardKind, string>> = {
  space: 'Space',
  thread: 'Thread',
  reply: 'Reply',
  user: 'User',
  channel: 'Chat channel',
  message: 'Chat message',
};

function SearchForm({ initial, autoFocus }: { initial: string; autoFocus: boolean }): ReactNode {
  const navigate = useNavigate();
  const [input, setInput] = useState(initial);
  const trimmed = input.trim();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed) navigate(`/search?q=${encodeURIComponent(trimmed)}`);
  };
  return (
    <form className="forum-search-page-form" role="search" onSubmit={submit}>
      <input
        className="kv-input"
        type="search"
        value={input}
        onChange={(event) => setInput(event.target.value)}
        placeholder="Search threads, topics, or keywords..."
        aria-label="Search query"
        autoComplete="off"
        autoFocus={autoFocus}
      />
      <button type="submit" className="kv-button kv-button-primary" disabled={!trimmed}>
        Search
      </button>
    </form>
  );
}

function BrowseSpaces({ state, emptyText }: { state: ForumSpacesState; emptyText: string }): ReactNode {
  const { spaces, loading } = state;
  return (
    <section className="forum-search-browse" aria-labelledby="forum-search-browse">
      <h2 id="forum-search-browse">Browse Spaces</h2>
      {loading ? (
        <p className="kv-loading" role="status">
          <span className="kv-spinner" aria-hidden="true" />
          Loading spaces...
        </p>
      ) : spaces.length === 0 ? (
        <p className="forum-muted">{emptyText}</p>
      ) : (
        <ul className="forum-search-spaces">
          {spaces.map((space) => (
            <li key={space.id}>
              <Link className="kv-card" to={`/spaces/${encodeURIComponent(space.id)}`}>
                <span className="forum-search-space-name">{space.name}</span>
                <span className="forum-muted">{counted(space.postCount, 'post', 'posts')}</span>
              </Link>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

/**
 * The result cards are the page's keyboard list: j, k and Enter walk and
 * open this query's results, from the first one, and the selected card is
 * marked and kept in view.
 */
function useResultKeyboardItems(query: string, cards: readonly SearchCard[]): number {
  const { setItems, selectedIndex } = useKeyboardNavigation();
  const paths = cards.map((card) => card.href ?? '').join('\n');
  useLayoutEffect(() => setItems(paths ? paths.split('\n') : []), [query, paths, setItems]);
  return selectedIndex;
}

function ResultCard({ card, selected }: { card: SearchCard; selected: boolean }): ReactNode {
  const self = useRef<HTMLLIElement>(null);
  const wasSelected = useRef(selected);
  useEffect(() => {
    if (selected && !wasSelected.current) revealInScroller(self.current, { block: 'nearest' });
    wasSelected.current = selected;
  }, [selected]);
  const body = (
    <>
      <div className="forum-search-card-head">
        <span className={`forum-search-kind forum-search-kind-${card.kind}`}>{BADGES[card.kind]}</span>
        <span className="forum-search-card-title">{card.title}</span>
      </div>
      {card.excerpt && <p className="forum-search-excerpt">{card.excerpt}</p>}
      {card.meta.length > 0 && (
        <div className="forum-search-meta">
          {card.meta.map((fact, i) => (
            <span key={i}>{fact}</span>
          ))}
        </div>
      )}
    </>
  );
  return (
    <li ref={self} className={selected ? 'forum-search-selected' : undefined} aria-current={selected ? 'true' : undefined}>
      {card.href ? (
        <Link className="kv-card forum-search-card" to={card.href}>
          {body}
        </Link>
      ) : card.chat ? (
        <div className="kv-card forum-search-card forum-search-card-plain">
          {body}
          <OpenInChat spaceId={card.chat.spaceId} channelId={card.chat.channelId} />
        </div>
      ) : (
        <div className="kv-card forum-search-card forum-search-card-plain">{body}</div>
      )}
    </li>
  );
}

function Results({ query, spacesState }: { query: string; spacesState: ForumSpacesState }): ReactNode {
  const { results, total, loading, error, errorAction, ready } = useSearch(query);
  const { spaces, channels } = spacesState;
  const cards = useMemo(() => results.map((hit, i) => searchCard(hit, i, spaces, Date.now(), channels)), [results, spaces, channels]);
  const listed = !loading && ready && !error ? cards : NO_CARDS;
  const selected = useResultKeyboardItems(query, listed);
  const quoted = `"${query}"`;
  return (
    <>
      <h1 id="forum-page-title">Search Results</h1>
      <p className="forum-search-for">
        {'Results for: '}
        <strong>{quoted}</strong>
        {!loading && ready && !error ? ` (${total} found)` : null}
      </p>
      <SearchForm key={query} initial={query} autoFocus={false} />
      {!ready ? (
        <p className="kv-loading" role="status">
          <span className="kv-spinner" aria-hidden="true" />
          Waiting for the node connection...
        </p>
      ) : loading ? (
        <p className="kv-loading" role="status">
          <span className="kv-spinner" aria-hidden="true" />
          Searching...
        </p>
      ) : error ? (
        <div className="kv-panel kv-error-card forum-search-error" role="alert">
          <p className="kv-error-text">{`Search failed: ${error}`}</p>
          {errorAction && <p className="forum-muted">{errorAction}</p>}
        </div>
      ) : cards.length === 0 ? (
        <div className="kv-empty-state forum-search-none">
          <p>{`No results found for ${quoted}`}</p>
          <p>Try different keywords or browse spaces below</p>
        </div>
      ) : (
        <ul className="forum-search-results" aria-label="Search results">
          {cards.map((card, i) => (
            <ResultCard key={card.key} card={card} selected={i === selected} />
          ))}
        </ul>
      )}
      <BrowseSpaces state={spacesState} emptyText="No spaces available. Connect to a node with synced content." />
    </>
  );
}

export function SearchResults(): ReactNode {
  const [params] = useSearchParams();
  const query = (params.get('q') ?? '').trim();
  const spacesState = useSpaces();
  return (
    <section className="forum-search-page" aria-labelledby="forum-page-title">
      {query ? (
        <Results query={query} spacesState={spacesState} />
      ) : (
        <>
          <h1 id="forum-page-title">Search</h1>
          <p className="forum-search-for">Find threads across all spaces.</p>
          <SearchForm initial="" autoFocus />
          <div className="kv-empty-state forum-search-none">
            <p>Enter a search query above to find content</p>
            <p>Or browse spaces to discover discussions</p>
          </div>
          <BrowseSpaces state={spacesState} emptyText="No spaces available yet. Sync with the network to discover content." />
        </>
      )}
    </section>
  );
}
