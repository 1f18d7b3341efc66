// The search client inside its connection: the browser identity store, the
// notices, the router, the layout and the routes. It signs nothing, so it
// has no node identity provider.
import { IdentityProvider, KorvalentStyles, ToastProvider } from 'korvalent-frontend';
import { ClientRouter, Redirect, seldomPage } from 'korvalent-frontend/client';
import type { ReactNode } from 'react';
import { Route, Routes } from 'react-router-dom';

import { MainLayout } from './components/MainLayout.tsx';
import { Blocked } from './pages/Blocked.tsx';
import { Home } from './pages/Home.tsx';
import { RedirectToApp } from './pages/RedirectToApp.tsx';
import { Results } from './pages/Results.tsx';

// The identity page, seldom opened, loads on its first visit.
const IdentityRoute = seldomPage(() => import('./pages/IdentityRoute.tsx').then((m) => m.IdentityRoute));

export function SearchRoutes(): ReactNode {
  return (
    <Routes>
      <Route path="/identity" element={<IdentityRoute />} />
      <Route path="/" element={<Home />} />
      <Route path="/search" element={<Results />} />
      <Route path="/blocked" element={<Blocked />} />
      <Route path="/space/:spaceId" element={<RedirectToApp kind="space" />} />
      <Route path="/post/:postId" element={<RedirectToApp kind="post" />} />
      <Route path="/thread/:threadId" element={<RedirectToApp kind="post" />} />
      <Route path="/user/:userId" element={<RedirectToApp kind="user" />} />
      <Route path="/profile/:userPk" element={<RedirectToApp kind="user" />} />
      <Route path="*" element={<Redirect to="/" />} />
    </Routes>
  );
}

export function App(): ReactNode {
  return (
    <IdentityProvider>
      <ToastProvider variant="simple">
        <ClientRouter>
          <KorvalentStyles />
          <MainLayout>
            <SearchRoutes />
          </MainLayout>
        </ClientRouter>
      </ToastProvider>
    </IdentityProvider>
  );
}
