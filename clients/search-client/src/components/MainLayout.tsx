// Around every page: a skip link, the header with the main navigation, the
// main region (which takes the focus on every change of path), and the node
// status bar.
import { isEmbedded, NETWORK_STATUS_BAR, StatusBar } from 'korvalent-frontend';
import { useMainRegionFocus } from 'korvalent-frontend/client';
import { type ReactNode } from 'react';
import { Link, useLocation } from 'react-router-dom';

export function MainLayout({ children }: { children?: ReactNode }): ReactNode {
  const main = useMainRegionFocus();
  const { pathname } = useLocation();
  const entries: [string, string][] = [
    ['/', 'Home'],
    ['/search', 'Search'],
    ['/blocked', 'Blocklist'],
  ];
  // Inside the desktop app the identity is the node's, kept by the host.
  if (!isEmbedded()) entries.push(['/identity', 'Identity']);
  return (
    <div className="kv-root search-app">
      <a href="#main-content" className="search-skip-link">
        Skip to main content
      </a>
      <header className="search-header">
        <Link to="/" className="search-title">
          <span aria-hidden="true">🔍</span> Korvalent Search
        </Link>
        <nav className="search-nav" aria-label="Main navigation">
          {entries.map(([to, label]) => (
            <Link
              key={to}
              to={to}
              className={`search-nav-link${pathname === to ? ' search-active' : ''}`}
              aria-current={pathname === to ? 'page' : undefined}
            >
              {label}
            </Link>
          ))}
        </nav>
      </header>
      <main id="main-content" tabIndex={-1} ref={main} className="search-main">
        {children}
      </main>
      <StatusBar options={NETWORK_STATUS_BAR} />
    </div>
  );
}
