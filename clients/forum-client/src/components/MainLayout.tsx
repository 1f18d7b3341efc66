import {
  Icon,
  isEmbedded,
  PrivateSpaceList,
  ProfileButton,
  StatusBar,
  useMySponsorshipOffers,
  useNodeIdentity,
  usePrivateSpaceIdentity,
  useRpc,
  useSponsorship,
  useNodeSigned,
} from 'korvalent-frontend';
import { useMainRegionFocus } from 'korvalent-frontend/client';
import { useState, type ReactNode } from 'react';
import { Link, useLocation } from 'react-router-dom';

import { SearchBox } from './SearchBox';
import { SpaceTree } from './SpaceTree';
import { FORUM_STATUS_BAR } from './forumStatusBar';

function Header(): ReactNode {
  const { identity, isLoading } = useNodeIdentity();
  return (
    <header className="forum-header">
      <Link to="/" className="forum-home" aria-label="Korvalent Home">
        <span className="forum-mark" aria-hidden="true">
          VX
        </span>
        <span className="forum-wordmark">Korvalent</span>
      </Link>
      <SearchBox />
      <nav className="forum-header-nav" aria-label="Main navigation">
        {/* The profile page holds the display-name form; the identity lives in the suite. */}
        <Link className="kv-button forum-profile-link" to="/profile" title={identity ? `Your profile: ${identity.address}` : 'Your profile'}>
          Profile
        </Link>
        <ProfileButton embedded={isEmbedded()} identity={identity} loading={isLoading} />
      </nav>
    </header>
  );
}

type SidebarTab = 'public' | 'private';

function PrivateTab(): ReactNode {
  return <PrivateSpaceList identity={usePrivateSpaceIdentity()} />;
}

function Sidebar(): ReactNode {
  const [collapsed, setCollapsed] = useState(false);
  const [tab, setTab] = useState<SidebarTab>('public');
  const { pathname } = useLocation();
  const { isSponsored } = useSponsorship();
  const { authReady } = useRpc();
  const { totalPendingClaims } = useMySponsorshipOffers(useNodeSigned(), authReady === true);
  return (
    <aside className={`forum-sidebar${collapsed ? ' forum-sidebar-collapsed' : ''}`} aria-label="Spaces">
      <div className="forum-sidebar-head">
        {!collapsed && <h2>Spaces</h2>}
        <button
          type="button"
          className="forum-icon-button"
          onClick={() => setCollapsed((c) => !c)}
          aria-label={collapsed ? 'Expand sidebar' : 'Collapse sidebar'}
          aria-expanded={!collapsed}
        >
          {collapsed ? '»' : '«'}
        </button>
      </div>
      {!collapsed && (
        <>
          <div className="forum-tabs" role="tablist" aria-label="Space kinds">
            {(['public', 'private'] as const).map((name) => (
              <button
                key={name}
                type="button"
                role="tab"
                aria-selected={tab === name}
                className={`forum-tab${tab === name ? ' forum-tab-active' : ''}`}
                onClick={() => setTab(name)}
              >
                {name === 'public' ? 'Public' : 'Private'}
              </button>
            ))}
          </div>
          <div className="forum-sidebar-body" role="tabpanel">
            {tab === 'public' ? <SpaceTree /> : <PrivateTab />}
          </div>
          <div className="forum-sidebar-foot">
            <Link to="/sponsorship" className={`kv-button forum-sponsor${pathname === '/sponsorship' ? ' forum-active' : ''}`}>
              <Icon name="heart" size={14} /> {isSponsored === false ? 'Get Sponsored' : 'Sponsorship'}
              {totalPendingClaims > 0 && (
                <span className="forum-badge" aria-label={`${totalPendingClaims} pending claims`}>
                  {totalPendingClaims}
                </span>
              )}
            </Link>
          </div>
        </>
      )}
    </aside>
  );
}

export function MainLayout({ children }: { children?: ReactNode }): ReactNode {
  const main = useMainRegionFocus();
  return (
    <div className="kv-root forum-app">
      <a href="#main-content" className="forum-skip-link">
        Skip to main content
      </a>
      <Header />
      <div className="forum-content">
        <Sidebar />
        <main id="main-content" role="main" tabIndex={-1} ref={main} className="forum-main">
          {children}
        </main>
      </div>
      <StatusBar options={FORUM_STATUS_BAR} />
    </div>
  );
}
