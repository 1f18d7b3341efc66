// The stand-in node a search test file runs against: started with the
// file's fixture before its tests and stopped after them; each test starts
// with no stored history or block list and leaves no tree, shell or spy.
// Also the views under the node, beside the route they show.
import { cleanup } from '@testing-library/react';
import { KorvalentRpc, resetBlocklistStores, ToastProvider } from 'korvalent-frontend';
import { setEmbedded, startQn, TestRpcProvider, type QnOptions, type RunningNode } from 'korvalent-frontend/testing';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, beforeEach, vi } from 'vitest';

export interface StandIn {
  qn: RunningNode;
  rpc: KorvalentRpc;
}

export function standIn(fixture: QnOptions['fixture'], ready?: (rpc: KorvalentRpc) => Promise<void>): StandIn {
  const node = {} as StandIn;
  beforeAll(async () => {
    node.qn = await startQn({ fixture });
    node.rpc = new KorvalentRpc({ endpoint: node.qn.endpoint, authHeader: node.qn.authHeader });
    await ready?.(node.rpc);
  }, 60_000);
  afterAll(async () => {
    await node.qn?.stop();
  });
  beforeEach(() => {
    localStorage.clear();
    resetBlocklistStores();
  });
  afterEach(() => {
    cleanup();
    setEmbedded(false);
    vi.restoreAllMocks();
  });
  return node;
}

function Where(): ReactNode {
  const l = useLocation();
  return <output data-testid="where">{l.pathname + l.search}</output>;
}

/** `children` at `path` over the node, the route's path and query in `where`. */
export function onNode(rpc: KorvalentRpc, children: ReactNode, path = '/', connected = true): ReactNode {
  return (
    <TestRpcProvider value={{ rpc, connected }}>
      <ToastProvider variant="simple">
        <MemoryRouter initialEntries={[path]}>
          {children}
          <Where />
        </MemoryRouter>
      </ToastProvider>
    </TestRpcProvider>
  );
}
