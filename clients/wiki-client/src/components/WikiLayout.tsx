// Around every page: a skip link, the node status bar, the header with the
// search field and navigation, the sidebar and the main area under the
// sponsorship banner, and the footer.
import { NETWORK_STATUS_BAR, StatusBar } from 'korvalent-frontend';
import { useMainRegionFocus } from 'korvalent-frontend/client';
import { useState, type FormEvent, type ReactNode } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';

import { WikiSidebar } from './WikiSidebar';
import { WikiSponsorshipBanner } from './SponsorshipBanner';

export const FOOTER_TEXT = 'Korvalent Wiki — Decentralized knowledge, no central servers. Content decays naturally without engagement.';

/** The search route for a text, or null when there is nothing to search for. */
export function searchPath(text: string): string | null {
  const query = text.trim();
  return query ? `/search?q=${encodeURIComponent(query)}` : null;
}

function Header(): ReactNode {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const [text, setText] = useState('');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const path = searchPath(text);
    if (!path) return;
    navigate(path);
    setText('');
  };
  const links: [string, string][] = [
    ['/', 'Home'],
    ['/search', 'Search'],
  ];
  return (
    <header className="wiki-header">
      <Link to="/" className="wiki-title">
        <span className="wiki-mark" aria-hidden="true">
          📚
        </span>
        Korvalent Wiki
      </Link>
      <form className="wiki-header-search" role="search" onSubmit={submit}>
        <input
          className="kv-input"
          type="search"
          placeholder="Search wiki..."
          aria-label="Search wiki"
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
      </form>
      <nav className="wiki-nav" aria-label="Main navigation">
        {links.map(([to, label]) => (
          <Link key={to} to={to} className={`wiki-nav-link${pathname === to ? ' wiki-active' : ''}`} aria-current={pathname === to ? 'page' : undefined}>
            {label}
          </Link>
        ))}
      </nav>
    </header>
  );
}

export function WikiLayout({ children }: { children?: ReactNode }): ReactNode {
  const main = useMainRegionFocus();
  return (
    <div className="kv-root wiki-app">
      <a href="#wiki-main" className="wiki-skip-link">
        Skip to content
      </a>
      <StatusBar options={NETWORK_STATUS_BAR} />
      <Header />
      <div className="wiki-body">
        <WikiSidebar />
        <main id="wiki-main" tabIndex={-1} ref={main} className="wiki-main">
          <WikiSponsorshipBanner />
          {children}
        </main>
      </div>
      {/* One status bar, at the top: a second in the footer showed the same twice on every short page. */}
      <footer className="wiki-footer">
        <p>{FOOTER_TEXT}</p>
      </footer>
    </div>
  );
}
