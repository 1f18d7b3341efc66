// The chat inside its connection, outermost first: the stored identity, the
// chat's identity (node or browser), notices, then the router with the
// route table. The shell page's routes arrive through the router.
import { SignerIdentityProvider, IdentityProvider, KorvalentStyles, RequireIdentity, ToastProvider } from 'korvalent-frontend';
import { ClientRouter, Redirect, seldomPage } from 'korvalent-frontend/client';
import type { ReactNode } from 'react';
import { Route, Routes } from 'react-router-dom';

import { Chat, type LandingState } from './pages/Chat';
import { CreatePrivateChannel } from './pages/CreatePrivateChannel';
import { useTooltipsLeaveOnClick } from './lib/tooltips';
import { DmConversation } from './pages/DmConversation';

// The pages a reader opens seldom load on their first visit.
const IdentityRoute = seldomPage(() => import('./pages/IdentityRoute').then((m) => m.IdentityRoute));
const SettingsPage = seldomPage(() => import('./pages/SettingsPage').then((m) => m.SettingsPage));

const guarded = (page: ReactNode) => <RequireIdentity>{page}</RequireIdentity>;
const LANDING: LandingState = { landing: true };

export function ChatRoutes(): ReactNode {
  return (
    <Routes>
      <Route path="/identity" element={<IdentityRoute />} />
      <Route path="/" element={guarded(<Redirect to="/channels/@me" state={LANDING} />)} />
      <Route path="/channels/@me" element={guarded(<Chat />)} />
      <Route path="/channels/@me/:spaceId" element={guarded(<DmConversation />)} />
      <Route path="/channels/create-private" element={guarded(<CreatePrivateChannel />)} />
      <Route path="/channels/:serverId" element={guarded(<Chat />)} />
      <Route path="/channels/:serverId/:channelId" element={guarded(<Chat />)} />
      <Route path="/settings" element={guarded(<SettingsPage />)} />
      <Route path="/servers/discover" element={guarded(<Chat />)} />
      <Route path="*" element={<Redirect to="/" />} />
    </Routes>
  );
}

export function App(): ReactNode {
  useTooltipsLeaveOnClick();
  return (
    <IdentityProvider>
      <SignerIdentityProvider>
        <ToastProvider>
          <ClientRouter>
            <KorvalentStyles />
            <ChatRoutes />
          </ClientRouter>
        </ToastProvider>
      </SignerIdentityProvider>
    </IdentityProvider>
  );
}
