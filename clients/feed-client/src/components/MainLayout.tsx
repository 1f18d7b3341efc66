// Around every page: a skip link, the header with the main navigation, the
// sponsorship banner, the main region, the small screens' bottom navigation
// and the host-backed node status bar.
import {
  hostStatusBar,
  isEmbedded,
  SponsorshipBanner,
  StatusBar,
  useIdentityContext,
} from 'korvalent-frontend';
import { requestNavigate, useMainRegionFocus } from 'korvalent-frontend/client';
import { useEffect, useLayoutEffect, type ReactNode } from 'react';
import { Link, useLocation } from 'react-router-dom';

import { interceptExternalLinks } from '../lib/externalLinks';
import { DOCUMENTATION_URL } from '../lib/links';

const STATUS_BAR = hostStatusBar({ documentationUrl: DOCUMENTATION_URL });

interface NavEntry {
  to: string;
  label: string;
}

function Header(): ReactNode {
  const { pathname } = useLocation();
  const { identity, hasValidIdentity, isLoading, mode } = useIdentityContext();
  // Until the identity is known the header offers nothing for it: a user who
  // has one must not be asked to create one.
  const identityUnknown = isLoading || mode === 'pending';
  const entries: NavEntry[] = [
    { to: '/', label: 'Feed' },
    { to: '/discover', label: 'Discover' },
    { to: '/sponsorship', label: 'Sponsorship' },
  ];
  // Direct messages need a browser key for the key agreement; the node does not lend its own.
  if (mode === 'browser' && identity) entries.push({ to: '/dm', label: 'Messages' });
  return (
    <header className="feed-header">
      <Link to="/" className="feed-home">
        <span className="feed-mark" aria-hidden="true">
          🌊
        </span>
        <span className="feed-wordmark">Korvalent Feed</span>
      </Link>
      <nav className="feed-nav" aria-label="Main navigation">
        {entries.map((entry) => (
          <Link
            key={entry.to}
            to={entry.to}
            className={`feed-nav-link${pathname === entry.to ? ' feed-active' : ''}`}
            aria-current={pathname === entry.to ? 'page' : undefined}
          >
            {entry.label}
          </Link>
        ))}
      </nav>
      <div className="feed-header-actions">
        {/* In the shell the conversations are the chat's: Messages hands over to its direct messages. */}
        {mode === 'node' && hasValidIdentity && isEmbedded() && (
          <button type="button" className="feed-nav-link feed-link-button" onClick={() => requestNavigate('chat', '/channels/@me')}>
            Messages
          </button>
        )}
        {identityUnknown ? (
          <span className="kv-spinner" role="status" aria-label="Loading identity" />
        ) : hasValidIdentity ? (
          <>
            <Link className="feed-icon-link" to="/settings" aria-label="Settings" title="Settings">
              ⚙
            </Link>
            <Link className="feed-icon-link" to="/profile" aria-label="Profile" title="Profile">
              👤
            </Link>
          </>
        ) : (
          <Link className="kv-button kv-button-primary" to="/identity">
            Create Identity
          </Link>
        )}
      </div>
    </header>
  );
}

function MobileNav(): ReactNode {
  const { hasValidIdentity, isLoading, mode } = useIdentityContext();
  const identityUnknown = isLoading || mode === 'pending';
  const items: [string, string, string][] = [
    ['/', '🏠', 'Feed'],
    ['/discover', '🔍', 'Discover'],
    ['/sponsorship', '🤝', 'Sponsor'],
    ...(identityUnknown ? [] : [hasValidIdentity ? (['/profile', '👤', 'Profile'] as [string, string, string]) : (['/identity', '🔑', 'Identity'] as [string, string, string])]),
  ];
  return (
    <nav className="feed-mobile-nav" aria-label="Mobile navigation">
      {items.map(([to, icon, label]) => (
        <Link key={to} to={to} className="feed-mobile-link">
          <span aria-hidden="true">{icon}</span>
          <span>{label}</span>
        </Link>
      ))}
    </nav>
  );
}

export function MainLayout({ children }: { children?: ReactNode }): ReactNode {
  const main = useMainRegionFocus();
  // Links to other sites open in the desktop's browser, never inside the shell's frame.
  useEffect(() => interceptExternalLinks(), []);
  // A new page starts at its top, not at the last page's scroll offset:
  // before it is painted, so no frame shows it scrolled.
  const { pathname } = useLocation();
  useLayoutEffect(() => {
    document.getElementById('main-content')?.scrollTo(0, 0);
  }, [pathname]);
  return (
    <div className="kv-root feed-app">
      <a href="#main-content" className="feed-skip-link">
        Skip to main content
      </a>
      {/* Fixed along the top, the banner pushes the header down by its measured height. */}
      <SponsorshipBanner />
      <Header />
      <main id="main-content" tabIndex={-1} ref={main} className="feed-main">
        {children}
      </main>
      <MobileNav />
      <StatusBar options={STATUS_BAR} />
    </div>
  );
}
