// The chat as its shell shows it, for tests: embedded, configured with the
// node's address and acting as the node identity over a connection of the
// test's making; or alone in a browser with no identity.
import { SignerIdentityProvider, IdentityProvider, ToastProvider, type KorvalentRpc } from 'korvalent-frontend';
import { resetSharedParentConfigStore, setEmbedded, TestRpcProvider } from 'korvalent-frontend/testing';
import type { ReactNode } from 'react';

export { embedInShell } from 'korvalent-frontend/testing';

/** The page alone in a browser tab. */
export function standAlone(): void {
  resetSharedParentConfigStore();
  setEmbedded(false);
}

export function chatWrapper(rpc: () => KorvalentRpc | null) {
  return function ChatMode({ children }: { children?: ReactNode }): ReactNode {
    const client = rpc();
    return (
      <TestRpcProvider value={{ rpc: client, connected: client !== null, authReady: client !== null }}>
        <IdentityProvider>
          <SignerIdentityProvider>
            <ToastProvider>{children}</ToastProvider>
          </SignerIdentityProvider>
        </IdentityProvider>
      </TestRpcProvider>
    );
  };
}
