// A space list already on screen and read again from the node: the views
// say the list is being read and keep the choice of a space closed until it
// has answered, so that no one picks from a list about to change. The read
// again is the one after a list kept from an earlier visit shows.
import { cleanup, screen } from '@testing-library/react';
import { getNodeQueryClient, KorvalentRpc } from 'korvalent-frontend';
import { cookieCall, PlatformSocket, setEmbedded, startQn, type RunningNode } from 'korvalent-frontend/testing';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { embedInShell, renderFeedAsNode } from '../testing/nodeMode';

const LONG = { timeout: 20_000 };

let qn: RunningNode;
let rpc: KorvalentRpc;
let me: string;
let address: string;
const pageSocket = globalThis.WebSocket;

beforeAll(async () => {
  globalThis.WebSocket = PlatformSocket;
  qn = await startQn({ fixture: { spaces: [{ name: 'Gardening' }] } });
  rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
  const info = await cookieCall<{ public_key: string; address: string }>(qn, 'get_identity_info', {});
  me = info.public_key;
  address = info.address;
  embedInShell(qn.endpoint, qn.authHeader, address);
}, 60_000);
afterAll(async () => {
  globalThis.WebSocket = pageSocket;
  setEmbedded(false);
  await qn?.stop();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  getNodeQueryClient().clear();
  localStorage.clear();
});

function renderAt(path: string) {
  return renderFeedAsNode(path, () => rpc, me, address);
}

/**
 * Keeps the node's list from an earlier visit, then opens the page afresh
 * with the next read of the list held until `release` is called.
 */
async function openWithListHeld(path: string): Promise<() => void> {
  renderAt('/discover');
  await screen.findByText('Gardening', undefined, LONG);
  cleanup();
  getNodeQueryClient().clear();
  const send = rpc.call.bind(rpc);
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  vi.spyOn(rpc, 'call').mockImplementation((async (method: string, params: unknown) => {
    if (method === 'list_spaces') await held;
    return send(method as never, params as never);
  }) as typeof rpc.call);
  renderAt(path);
  return release;
}

describe('a shown space list read again', () => {
  it('Discover says so above the list it keeps', async () => {
    const release = await openWithListHeld('/discover');
    await screen.findByText('Loading spaces...', undefined, LONG);
    expect(screen.getByText('Gardening')).toBeTruthy();
    release();
    await vi.waitFor(() => expect(screen.queryByText('Loading spaces...')).toBeNull(), LONG);
    expect(screen.getByText('Gardening')).toBeTruthy();
  }, 60_000);

  it('Create Post keeps its space selector closed until the list has answered', async () => {
    const release = await openWithListHeld('/compose');
    const selector = await screen.findByRole<HTMLSelectElement>('combobox', { name: 'Space' }, LONG);
    await screen.findByRole('option', { name: 'Gardening' }, LONG);
    // The kept list shows first; the read after it is the one held.
    await vi.waitFor(() => expect(rpc.call).toHaveBeenCalledWith('list_spaces', expect.anything()), LONG);
    await vi.waitFor(() => expect(selector.disabled).toBe(true), LONG);
    release();
    await vi.waitFor(() => expect(selector.disabled).toBe(false), LONG);
  }, 60_000);
});
