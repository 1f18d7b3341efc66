// The forum inside its connection: preferences, router, the node-held
// identity, sponsorship, the keyboard shortcuts, then the layout around
// the routes.
import {
  IdentitySponsorshipProvider,
  KorvalentStyles,
  RequireIdentity,
  SponsorshipBanner,
  IdentityProvider,
  KeyboardNavigationProvider,
  useRpc,
  useNodeSigned,
} from 'korvalent-frontend';
import { ClientRouter, ClientRoutes, Redirect, routePatterns, seldomPage, type ClientPage } from 'korvalent-frontend/client';
import { useMemo, type ReactNode } from 'react';

import { AppStateLogger } from './components/AppStateLogger';
import { MainLayout } from './components/MainLayout';
import { logger } from './lib/logger';
import { useReactionContribution } from './lib/reactions';
import { CommunityView } from './pages/CommunityView';
import { NewThread } from './pages/NewThread';
import { ChatView } from './pages/ChatView';
import { SearchResults } from './pages/SearchResults';
import { SpaceView } from './pages/SpaceView';
import { NewPrivateSpacePage } from './pages/SpaceListNewPrivatePage';
import { SpaceListPage } from './pages/SpaceListPage';
import { ThreadView } from './pages/ThreadView';
import { PreferencesProvider } from './providers/PreferencesProvider';

// The pages a reader opens seldom load on their first visit.
const IdentityRoute = seldomPage(() => import('./pages/IdentityRoute').then((m) => m.IdentityRoute));
const SettingsPage = seldomPage(() => import('./pages/Settings').then((m) => m.SettingsPage));
const SponsorshipRoute = seldomPage(() => import('./pages/SponsorshipRoute').then((m) => m.SponsorshipRoute));
const ProfileRoute = seldomPage(() => import('./pages/ProfileRoute').then((m) => m.ProfileRoute));

function Guarded({ children }: { children: ReactNode }): ReactNode {
  return <RequireIdentity>{children}</RequireIdentity>;
}

/** The forum's pages by route; static segments win over parameters. */
const FORUM_PAGES: readonly ClientPage[] = [
  { path: '/identity', element: <IdentityRoute /> },
  { path: '/settings', element: <SettingsPage /> },
  { path: '/sponsorship', element: <SponsorshipRoute /> },
  { path: '/profile', element: <ProfileRoute /> },
  { path: '/profile/:userPk', element: <ProfileRoute /> },
  { path: '/', element: <Guarded><Redirect to="/spaces" /></Guarded> },
  { path: '/spaces', element: <Guarded><SpaceListPage /></Guarded> },
  { path: '/spaces/new/private', element: <Guarded><NewPrivateSpacePage /></Guarded> },
  { path: '/spaces/:spaceId', element: <Guarded><SpaceView /></Guarded> },
  { path: '/spaces/:spaceId/new', element: <Guarded><NewThread /></Guarded> },
  { path: '/spaces/:spaceId/community/:communityId', element: <Guarded><CommunityView /></Guarded> },
  { path: '/spaces/:spaceId/thread/:threadId', element: <Guarded><ThreadView /></Guarded> },
  { path: '/spaces/:spaceId/thread/:threadId/reply/:replyId', element: <Guarded><ThreadView /></Guarded> },
  { path: '/search', element: <Guarded><SearchResults /></Guarded> },
  { path: '/chat/:spaceId', element: <Guarded><ChatView /></Guarded> },
];

/** The forum's route patterns: a route handed over from another app must be one of them. */
export const FORUM_ROUTES = routePatterns(FORUM_PAGES);

/** The forum's route table; a path it does not know goes to the home page. */
export function ForumRoutes(): ReactNode {
  return <ClientRoutes pages={FORUM_PAGES} />;
}

/** The shortcuts, engaging as the node-held identity once it can sign. */
function Keyboard({ children }: { children: ReactNode }): ReactNode {
  const { connected } = useRpc();
  const signed = useNodeSigned();
  const { contribute } = useReactionContribution();
  const engage = useMemo(() => {
    if (!connected || !signed) return undefined;
    return async (contentId: string) => {
      const result = await contribute(contentId, signed.publicKey, signed.signer, null);
      if (!result.success) throw new Error(result.error ?? 'The engagement was not accepted');
    };
  }, [connected, signed, contribute]);
  return (
    <KeyboardNavigationProvider engage={engage} logger={logger}>
      {children}
    </KeyboardNavigationProvider>
  );
}

export function App(): ReactNode {
  return (
    <PreferencesProvider>
      <ClientRouter routes={FORUM_ROUTES}>
        <IdentityProvider>
          <IdentitySponsorshipProvider>
            <Keyboard>
              <KorvalentStyles />
              <AppStateLogger />
              <SponsorshipBanner />
              <MainLayout>
                <ForumRoutes />
              </MainLayout>
            </Keyboard>
          </IdentitySponsorshipProvider>
        </IdentityProvider>
      </ClientRouter>
    </PreferencesProvider>
  );
}
