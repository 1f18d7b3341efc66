// The feed inside its connection, outermost first: the mode-aware identity,
// sponsorship, notices, the router, the keyboard shortcuts, then the layout
// around the routes.
import {
  IdentitySponsorshipProvider,
  IdentityProvider,
  RequireIdentity,
  KeyboardNavigationProvider,
  KorvalentStyles,
  ToastProvider,
} from 'korvalent-frontend';
import { ClientRouter, Redirect, seldomPage } from 'korvalent-frontend/client';
import type { ReactNode } from 'react';
import { Route, Routes } from 'react-router-dom';

import { CreateSpaceModal } from './components/CreateSpaceModal';
import { MainLayout } from './components/MainLayout';
import { logger } from './lib/logger';
import { Compose } from './pages/Compose';
import { Discover } from './pages/Discover';
import { Feed } from './pages/Feed';
import { DmConversation, Messages } from './pages/Messages';
import { PostView } from './pages/PostView';
import { SavedPosts } from './pages/SavedPosts';
import { SpaceView } from './pages/SpaceView';

// The pages a reader opens seldom load on their first visit.
const IdentityRoute = seldomPage(() => import('./pages/IdentityRoute').then((m) => m.IdentityRoute));
const FeedSponsorship = seldomPage(() => import('./pages/Sponsorship').then((m) => m.FeedSponsorship));
const ProfileRoute = seldomPage(() => import('./pages/AccountRoutes').then((m) => m.ProfileRoute));
const CreatePrivateSpaceRoute = seldomPage(() => import('./pages/AccountRoutes').then((m) => m.CreatePrivateSpaceRoute));
const Settings = seldomPage(() => import('./pages/Settings').then((m) => m.Settings));

function Guarded({ children }: { children: ReactNode }): ReactNode {
  return <RequireIdentity>{children}</RequireIdentity>;
}

/** The feed's route table; a path it does not know is replaced by the home feed. */
export function FeedRoutes(): ReactNode {
  return (
    <Routes>
      <Route path="/" element={<Feed />} />
      <Route path="/discover" element={<Discover createSpaceDialog={CreateSpaceModal} />} />
      <Route path="/identity" element={<IdentityRoute />} />
      <Route path="/post/:postId" element={<PostView />} />
      <Route path="/space/:spaceId" element={<SpaceView />} />
      <Route path="/compose" element={<Guarded><Compose /></Guarded>} />
      <Route path="/sponsorship" element={<Guarded><FeedSponsorship /></Guarded>} />
      <Route path="/profile" element={<Guarded><ProfileRoute /></Guarded>} />
      <Route path="/profile/:userPk" element={<ProfileRoute />} />
      <Route path="/create-private-space" element={<Guarded><CreatePrivateSpaceRoute /></Guarded>} />
      <Route path="/settings" element={<Guarded><Settings /></Guarded>} />
      <Route path="/dm" element={<Guarded><Messages /></Guarded>} />
      <Route path="/dm/:spaceId" element={<Guarded><DmConversation /></Guarded>} />
      <Route path="/saved" element={<Guarded><SavedPosts /></Guarded>} />
      <Route path="*" element={<Redirect to="/" />} />
    </Routes>
  );
}

export function App(): ReactNode {
  return (
    <IdentityProvider>
      <IdentitySponsorshipProvider>
        <ToastProvider>
          <ClientRouter>
            <KeyboardNavigationProvider logger={logger}>
              <KorvalentStyles />
              <MainLayout>
                <FeedRoutes />
              </MainLayout>
            </KeyboardNavigationProvider>
          </ClientRouter>
        </ToastProvider>
      </IdentitySponsorshipProvider>
    </IdentityProvider>
  );
}
