// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { useKorvalent } from '../hooks/useKorvalent';
import type { Logger } from '../shared/logger';
import { CLIENT_PROFILES } from '../testing/clientProfiles';
import { useNodeIdentity } from '../providers/NodeIdentityProvider';
import { useNodeDown, useRpc } from '../providers/RpcProvider';
import { SERVED_NODE_META } from '../rpc/rpc';
import { startFakeNode, type FakeNode } from '../testing/fake-node';
import { initWasmForNode } from '../testing/wasm-node';
import { ClientRoot } from './ClientRoot';
import type { ClientName } from './profile';

function Probe() {
  const { isLoaded } = useKorvalent();
  useRpc();
  const node = useNodeIdentity();
  return <p data-testid="probe">{`core ${isLoaded}, node identity ${node.error === 'NodeIdentityProvider not found' ? 'absent' : 'mounted'}`}</p>;
}

function recorder(): { logger: Logger; lines: string[] } {
  const lines: string[] = [];
  const log = (...args: unknown[]) => void lines.push(args.map(String).join(' '));
  return { logger: { debug: log, info: log, warn: log, error: log, log: (_level, ...args) => log(...args) }, lines };
}

let stoppedNode: FakeNode;

beforeAll(async () => {
  await initWasmForNode();
  // A node that cuts every connection, as a stopped node's are refused.
  stoppedNode = await startFakeNode();
  stoppedNode.respond = (_req, res) => res.socket?.destroy();
}, 60_000);
afterAll(() => stoppedNode?.close());
afterEach(() => {
  cleanup();
  document.head.querySelector(`meta[name="${SERVED_NODE_META}"]`)?.remove();
  vi.restoreAllMocks();
});

describe('ClientRoot', () => {
  it.each<[ClientName, string]>([
    ['forum', 'core true, node identity mounted'],
    ['chat', 'core true, node identity absent'],
  ])('mounts the %s inside the core loader and the connection', async (client, shown) => {
    const { logger, lines } = recorder();
    render(
      <ClientRoot profile={CLIENT_PROFILES[client]} fallback={<p>loading</p>} logger={logger}>
        <Probe />
      </ClientRoot>,
    );
    await waitFor(() => expect(screen.getByTestId('probe').textContent).toBe(shown));
    expect(lines).toContain(client === 'forum' ? 'WASM modules loaded successfully' : 'Korvalent WASM loaded successfully');
    await act(async () => {});
  });

  // The chat says it where its sending is paused; the others along the top edge.
  it.each<[ClientName, boolean]>([
    ['forum', true],
    ['chat', false],
  ])('while the node cannot be reached, the %s shows the top strip: %s', async (client, strip) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const meta = document.createElement('meta');
    meta.name = SERVED_NODE_META;
    meta.content = stoppedNode.endpoint;
    document.head.append(meta);
    function Down() {
      return <p data-testid="down">{String(useNodeDown())}</p>;
    }
    render(
      <ClientRoot profile={CLIENT_PROFILES[client]} fallback={<p>loading</p>} logger={recorder().logger}>
        <Down />
      </ClientRoot>,
    );
    await waitFor(() => expect(screen.getByTestId('down').textContent).toBe('true'), { timeout: 30_000 });
    expect(document.querySelector('.kv-node-down') !== null).toBe(strip);
  });
});
