// A browser identity that belongs to no server yet, against the real
// stand-in: an invitation waiting for it is shown on the direct-message
// home; creating a private channel without a sponsor is refused before any
// work, and a creation the node refuses shows the node's own text.
import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { KorvalentRpc } from 'korvalent-frontend';
import { cookieCall, initWasmForNode, keyOfSeed, startQn, type RunningNode } from 'korvalent-frontend/testing';
import { MemoryRouter } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { ChatRoutes } from '../App';
import { chatWrapper, standAlone } from '../testing/nodeMode';
import { PlatformSocket } from '../testing/platformSocket';
import { CREATE_FAILED } from './CreatePrivateChannel';
import { render } from '../testing/render';

const SEED = 'b7'.repeat(32);
let qn: RunningNode;
let rpc: KorvalentRpc;
let me: { publicKey: string; address: string };
const saved = globalThis.WebSocket;

beforeAll(async () => {
  const wasm = await initWasmForNode();
  me = keyOfSeed(wasm, SEED);
  qn = await startQn({
    fixture: {
      private_spaces: [{ name: 'Crew', creator: 'node' }],
      invitations: [{ space: 'Crew', invitee: me.publicKey }],
    },
  });
  // As a browser identity reaches the node: its requests signed with its own key, no cookie.
  rpc = new KorvalentRpc({ endpoint: qn.endpoint, seed: SEED, publicKey: me.publicKey });
  globalThis.WebSocket = PlatformSocket;
  standAlone();
}, 120_000);
afterAll(async () => {
  globalThis.WebSocket = saved;
  await qn?.stop();
});
afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
  localStorage.clear();
});

function show(path: string): void {
  localStorage.setItem('korvalent-identity', JSON.stringify({ publicKey: me.publicKey, address: me.address, seed: SEED, createdAt: 1 }));
  const Wrapper = chatWrapper(() => rpc);
  render(
    <Wrapper>
      <MemoryRouter initialEntries={[path]}>
        <ChatRoutes />
      </MemoryRouter>
    </Wrapper>,
  );
}

describe('the direct-message home of a browser identity in no server', () => {
  it('shows the invitation waiting for it, to accept or decline', async () => {
    show('/channels/@me');
    const invite = await screen.findByText('Channel invite', {}, { timeout: 30_000 });
    const row = invite.closest('li')!;
    expect(row.textContent).toContain('from ');
    expect(screen.getByRole('button', { name: 'Accept invite' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Decline invite' })).toBeTruthy();
  }, 60_000);

  it('says in its own words why a decline the node refused failed, and keeps the invitation', async () => {
    await cookieCall(qn, 'regtest_fail_method', { method: 'decline_invite', message: 'Invite already answered' });
    try {
      show('/channels/@me');
      fireEvent.click(await screen.findByRole('button', { name: 'Decline invite' }, { timeout: 30_000 }));
      expect(await screen.findByText(/Invite already answered/, {}, { timeout: 60_000 })).toBeTruthy();
      expect(screen.getByText('Channel invite')).toBeTruthy();
    } finally {
      await cookieCall(qn, 'regtest_fail_method', { method: 'decline_invite' });
    }
  }, 90_000);
});

describe('creating a private channel as a browser identity', () => {
  const submit = async () => {
    fireEvent.change(await screen.findByPlaceholderText('e.g., project-team, gaming-squad...', {}, { timeout: 30_000 }), { target: { value: 'Crew two' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Channel' }));
  };
  const creations = (calls: { mock: { calls: readonly unknown[][] } }) => calls.mock.calls.filter(([m]) => m === 'create_private_space');

  it('without a sponsor is refused before anything is mined or sent', async () => {
    const calls = vi.spyOn(rpc, 'call');
    show('/channels/create-private');
    // The node has answered that this identity has no sponsor.
    const asked = () => calls.mock.calls.findIndex(([m]) => m === 'get_sponsorship_info');
    await waitFor(() => expect(asked()).toBeGreaterThanOrEqual(0), { timeout: 30_000 });
    await calls.mock.results[asked()]!.value;
    await submit();
    expect(await screen.findByRole('alert', {}, { timeout: 10_000 })).toHaveProperty('textContent', expect.stringContaining('You need a sponsor before you can create a channel'));
    expect(screen.queryByText(/Mining proof of work/)).toBeNull();
    expect(creations(calls)).toEqual([]);
  }, 60_000);

  it('that the node refuses shows the node\u2019s text, not a generic failure', async () => {
    const real = rpc.call.bind(rpc);
    // The sponsorship read has not answered yet: the page cannot tell, and the node decides.
    const calls = vi.spyOn(rpc, 'call').mockImplementation(((method: string, params: unknown) =>
      method === 'get_sponsorship_info' ? new Promise(() => {}) : real(method as never, params as never)) as typeof rpc.call);
    show('/channels/create-private');
    await submit();
    await waitFor(() => expect(creations(calls)).toHaveLength(1), { timeout: 60_000 });
    const alert = await screen.findByRole('alert', {}, { timeout: 30_000 });
    expect(alert.textContent).not.toBe(CREATE_FAILED);
    expect(alert.textContent).toMatch(/sponsor/i);
  }, 90_000);
});
