// The feed inside its connection, outermost first: the mode-aware identity,
// sponsorship, notices, the router, the keyboard shortcuts, then the layout
// around the routes.
import {
  IdentityPage,
  IdentityProvider,
  KeyboardNavigationProvider,
  KorvalentStyles,
  SponsorshipProvider,
  ToastProvider,
  useIdentityContext,
  useRpc,
} from 'korvalent-frontend';
import { ClientRouter } from 'korvalent-frontend/client';
import type { ReactNode } from 'react';
import { Navigate, Route, Routes } from 'react-router-dom';

import { FEED_INVITE_SLOT } from './components/InviteRedemption';
import { MainLayout } from './components/MainLayout';
import { logger } from './lib/logger';
import { Discover } from './pages/Discover';
import { Feed } from './pages/Feed';
import { DmConversation, Messages } from './pages/Messages';
import { FeedSponsorship } from './pages/Sponsorship';

/** The feed's route table; a path it does not know is replaced by the home feed. */
export function FeedRoutes(): ReactNode {
  return (
    <Routes>
      <Route path="/" element={<Feed />} />
      <Route path="/identity" element={<IdentityPage client="feed" invite={FEED_INVITE_SLOT} />} />
      <Route path="/discover" element={<Discover />} />
      <Route path="/dm" element={<Messages />} />
      <Route path="/dm/:spaceId" element={<DmConversation />} />
      <Route path="/sponsorship" element={<FeedSponsorship />} />
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}

function Sponsorship({ children }: { children: ReactNode }): ReactNode {
  const rpc = useRpc();
  const { identity, hasValidIdentity } = useIdentityContext();
  return (
    <SponsorshipProvider client="feed" connection={rpc} publicKey={identity?.publicKey} identityValid={hasValidIdentity}>
      {children}
    </SponsorshipProvider>
  );
}

export function App(): ReactNode {
  return (
    <IdentityProvider source="feed">
      <Sponsorship>
        <ToastProvider>
          <ClientRouter>
            <KeyboardNavigationProvider client="feed" logger={logger}>
              <KorvalentStyles />
              <MainLayout>
                <FeedRoutes />
              </MainLayout>
            </KeyboardNavigationProvider>
          </ClientRouter>
        </ToastProvider>
      </Sponsorship>
    </IdentityProvider>
  );
}
