// The chat inside its connection, outermost first: the stored identity, the
// chat's identity (node or browser), notices, then the router with the
// route table. The shell page's routes arrive through the router.
import { ChatIdentityProvider, IdentityPage, IdentityProvider, KorvalentStyles, RequireIdentity, ToastProvider } from 'korvalent-frontend';
import { ClientRouter } from 'korvalent-frontend/client';
import type { ReactNode } from 'react';
import { Link, Navigate, Route, Routes } from 'react-router-dom';

import { Chat, type LandingState } from './pages/Chat';
import { SettingsPage } from './pages/SettingsPage';

const guarded = (page: ReactNode) => <RequireIdentity client="chat">{page}</RequireIdentity>;
const LANDING: LandingState = { landing: true };

/** Placeholder for pages that later parts of the chat fill in. */
function NotYet({ title }: { title: string }): ReactNode {
  return (
    <main className="kv-root chat-settings">
      <h1>{title}</h1>
      <p className="kv-muted">This page is not available in this version of Korvalent Chat.</p>
      <Link className="chat-link" to="/channels/@me">
        Back to Chat
      </Link>
    </main>
  );
}

export function ChatRoutes(): ReactNode {
  return (
    <Routes>
      <Route path="/identity" element={<IdentityPage client="chat" />} />
      <Route path="/" element={guarded(<Navigate to="/channels/@me" replace state={LANDING} />)} />
      <Route path="/channels/@me" element={guarded(<Chat />)} />
      <Route path="/channels/@me/:spaceId" element={guarded(<NotYet title="Direct message" />)} />
      <Route path="/channels/create-private" element={guarded(<NotYet title="Create a private channel" />)} />
      <Route path="/channels/:serverId" element={guarded(<Chat />)} />
      <Route path="/channels/:serverId/:channelId" element={guarded(<Chat />)} />
      <Route path="/settings" element={guarded(<SettingsPage />)} />
      <Route path="/servers/discover" element={guarded(<Chat />)} />
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}

export function App(): ReactNode {
  return (
    <IdentityProvider source="browser">
      <ChatIdentityProvider>
        <ToastProvider>
          <ClientRouter>
            <KorvalentStyles />
            <ChatRoutes />
          </ClientRouter>
        </ToastProvider>
      </ChatIdentityProvider>
    </IdentityProvider>
  );
}
