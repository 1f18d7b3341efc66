import { cleanup, screen, waitFor } from '@testing-library/react';
import { KorvalentRpc } from 'korvalent-frontend';
import { useEffect, useState, type ReactNode } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';

import { cookieCall, resetReads, TestNodeIdentityProvider, TestRpcProvider, TestSponsorshipProvider } from 'korvalent-frontend/testing';
import { render } from '../testing/render';
import { standInFor } from '../testing/standIn';
import { ThreadView } from './ThreadView';

/** The connection as the client's provider hands it on: reachability as the transport last found it. */
function Connection({ rpc, children }: { rpc: KorvalentRpc; children: ReactNode }): ReactNode {
  const [reachable, setReachable] = useState(rpc.isReachable());
  useEffect(() => rpc.onReachableChange(() => setReachable(rpc.isReachable())), [rpc]);
  return <TestRpcProvider value={{ rpc, connected: true, authReady: true, nodeReachable: reachable }}>{children}</TestRpcProvider>;
}

describe('a thread page opened while the node is down', () => {
  const node = standInFor({
    fixture: {
      spaces: [{ name: 'Gardening' }],
      posts: [{ ref: 'watering', space: 'Gardening', author: 'node', title: 'Watering in August', body: 'Morning or evening?' }],
      replies: [{ ref: 'answer', parent: 'watering', author: 'node', body: 'Early morning works best.' }],
    },
  });
  let route = '';
  beforeAll(async () => {
    const ids = Object.fromEntries([...node.qn.output().matchAll(/qn: fixture (\S+) (\S+)/g)].map(([, ref, id]) => [ref!, id!]));
    const list = await cookieCall<{ spaces: { space_id: string; name?: string }[] }>(node.qn, 'list_spaces', { limit: 100, offset: 0 });
    route = `/spaces/${list.spaces.find((s) => s.name === 'Gardening')!.space_id}/thread/${ids.watering}`;
  });
  afterEach(() => {
    cleanup();
    resetReads();
  });

  it('reads the thread and its replies again once the node answers again', async () => {
    // The shell hands a restarted node's new cookie on; so does this connection.
    const rpc = new KorvalentRpc({ endpoint: node.qn.endpoint, authHeader: node.qn.authHeader, refreshAuth: async () => node.qn.authHeader });
    await node.qn.restart(async () => {
      render(
        <Connection rpc={rpc}>
          <TestNodeIdentityProvider publicKey={null}>
            <TestSponsorshipProvider value={{ isSponsored: true }}>
              <MemoryRouter initialEntries={[route]} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
                <Routes>
                  <Route path="/spaces/:spaceId/thread/:threadId" element={<ThreadView />} />
                </Routes>
              </MemoryRouter>
            </TestSponsorshipProvider>
          </TestNodeIdentityProvider>
        </Connection>,
      );
      expect(await screen.findByRole('heading', { name: 'Content Unavailable' }, { timeout: 20_000 })).toBeTruthy();
      expect(screen.getByText('Unable to connect to node')).toBeTruthy();
    });
    // The page asks nothing by itself; the status bar's poll is what hears the node first.
    await waitFor(async () => expect(await rpc.probe()).toBe(true), { timeout: 20_000 });
    expect(await screen.findByRole('heading', { level: 1, name: /Watering in August/ }, { timeout: 20_000 })).toBeTruthy();
    expect(await screen.findByText('Early morning works best.', undefined, { timeout: 20_000 })).toBeTruthy();
    expect(screen.queryByText('Content Unavailable')).toBeNull();
  }, 60_000);
});
