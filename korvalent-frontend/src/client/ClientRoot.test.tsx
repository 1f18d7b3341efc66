// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';

import { useKorvalent } from '../hooks/useKorvalent';
import type { Logger } from '../shared/logger';
import { CLIENT_PROFILES } from '../testing/clientProfiles';
import { useNodeIdentity } from '../providers/NodeIdentityProvider';
import { useRpc } from '../providers/RpcProvider';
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

beforeAll(async () => {
  await initWasmForNode();
}, 60_000);
afterEach(cleanup);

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
});
