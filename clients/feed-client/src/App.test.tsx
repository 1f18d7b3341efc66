import { render, screen } from '@testing-library/react';
import { IdentityProvider, ToastProvider } from 'korvalent-frontend';
import { TestNodeIdentityProvider, TestRpcProvider } from 'korvalent-frontend/testing';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { describe, expect, it } from 'vitest';

import { FeedRoutes } from './App';

function Where(): ReactNode {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

describe('the route table', () => {
  it('replaces a path it does not know by the home feed', async () => {
    render(
      <TestRpcProvider value={{ rpc: null, connected: false }}>
        <TestNodeIdentityProvider>
          <IdentityProvider source="feed">
            <ToastProvider>
              <MemoryRouter initialEntries={['/no/such/page']}>
                <FeedRoutes />
                <Where />
              </MemoryRouter>
            </ToastProvider>
          </IdentityProvider>
        </TestNodeIdentityProvider>
      </TestRpcProvider>,
    );
    expect(await screen.findByRole('heading', { name: 'Your Feed' })).toBeTruthy();
    expect(screen.getByTestId('where').textContent).toBe('/');
  });
});
