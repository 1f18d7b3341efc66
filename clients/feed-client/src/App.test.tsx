import { cleanup, screen, waitFor } from '@testing-library/react';
import { IdentityProvider, KeyboardNavigationProvider, ToastProvider } from 'korvalent-frontend';
import { TestNodeIdentityProvider, TestRpcProvider } from 'korvalent-frontend/testing';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { render } from './testing/render';

afterEach(cleanup);

import { FeedRoutes } from './App';

function Where(): ReactNode {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function renderAt(path: string) {
  return render(
      <TestRpcProvider value={{ rpc: null, connected: false }}>
        <TestNodeIdentityProvider>
          <IdentityProvider>
            <ToastProvider>
              <MemoryRouter initialEntries={[path]}>
                <KeyboardNavigationProvider>
                  <FeedRoutes />
                  <Where />
                </KeyboardNavigationProvider>
              </MemoryRouter>
            </ToastProvider>
          </IdentityProvider>
        </TestNodeIdentityProvider>
      </TestRpcProvider>,
  );
}

describe('the route table', () => {
  it('offers the space dialog on Discover', async () => {
    renderAt('/discover');
    expect(await screen.findByRole('button', { name: '+ Create Space' })).toBeTruthy();
  });

  it('replaces a path it does not know by the home feed', async () => {
    renderAt('/no/such/page');
    expect(await screen.findByRole('heading', { name: 'Your Feed' })).toBeTruthy();
    expect(screen.getByTestId('where').textContent).toBe('/');
  });

  // Without an identity the writing and account pages send the visitor to
  // the identity page; reading a post needs none.
  it.each([
    ['/compose', '/identity'],
    ['/settings', '/identity'],
    ['/saved', '/identity'],
    ['/dm', '/identity'],
    ['/dm/sp1' + 'q'.repeat(39) + 'pzry9x', '/identity'],
    ['/post/sha256:' + 'ab'.repeat(32), '/post/sha256:' + 'ab'.repeat(32)],
  ])('%s without an identity lands on %s', async (path, landing) => {
    renderAt(path);
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe(landing));
    if (landing.startsWith('/post/')) expect(await screen.findByRole('heading', { name: 'Post Not Found' })).toBeTruthy();
  });
});
