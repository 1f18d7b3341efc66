// The feed as its shell shows it, for tests: embedded, configured with the
// node's address, acting as the node identity over a connection of the
// test's making.
import { IdentityProvider, KeyboardNavigationProvider, ToastProvider, type KorvalentRpc } from 'korvalent-frontend';
import { TestNodeIdentityProvider, TestRpcProvider, TestSponsorshipProvider } from 'korvalent-frontend/testing';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router-dom';

import { FeedRoutes } from '../App';
import type { FeedSource } from '../lib/preferences';
import { render } from './render';

export { embedInShell } from 'korvalent-frontend/testing';

export function nodeModeWrapper(rpc: () => KorvalentRpc, publicKey: string, address: string) {
  return function NodeMode({ children }: { children?: ReactNode }): ReactNode {
    return (
      <TestRpcProvider value={{ rpc: rpc(), connected: true }}>
        <TestNodeIdentityProvider publicKey={publicKey} address={address}>
          <IdentityProvider>{children}</IdentityProvider>
        </TestNodeIdentityProvider>
      </TestRpcProvider>
    );
  };
}

/** The feed's pages at `path`, as the node identity, sponsored. */
export function renderFeedAsNode(path: string, rpc: () => KorvalentRpc, publicKey: string, address: string) {
  const NodeMode = nodeModeWrapper(rpc, publicKey, address);
  return render(
    <NodeMode>
      <TestSponsorshipProvider>
        <ToastProvider>
          <MemoryRouter initialEntries={[path]}>
            <KeyboardNavigationProvider>
              <FeedRoutes />
            </KeyboardNavigationProvider>
          </MemoryRouter>
        </ToastProvider>
      </TestSponsorshipProvider>
    </NodeMode>,
  );
}

/** A followed source as this client writes one. */
export function feedSource(type: FeedSource['type'], id: string, displayName?: string, muted = false): FeedSource {
  return { type, id, displayName, addedAt: 1, muted, notifications: true };
}
