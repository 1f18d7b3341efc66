// The forum's frame against a real stand-in: the header's profile button as
// the suite shows it (inside the shell page and alone in a browser) and the
// route table, rendered through the forum's own App.
import 'fake-indexeddb/auto';
import { cleanup, screen, waitFor, within } from '@testing-library/react';
import {
  getNodeQueryClient,
  indexedDbKeyProvider,
  KorvalentProvider,
  NodeIdentityProvider,
  RpcProvider,
  rpcProviderOptions,
  useNodeRemoteSigner,
  type ParentConfigStore,
} from 'korvalent-frontend';
import { MemoryRouter } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import {
  cookieCall,
  initWasmForNode,
  setEmbedded,
  startQn,
  TestNodeIdentityProvider,
  TestRpcProvider,
  TestSponsorshipProvider,
  type RunningNode,
} from 'korvalent-frontend/testing';
import { App } from './App';
import { MainLayout } from './components/MainLayout';
import { PreferencesProvider } from './providers/PreferencesProvider';
import { forumProfile } from './profile';
import { render } from './testing/render';

let qn: RunningNode;
let address = '';

beforeAll(async () => {
  await initWasmForNode();
  qn = await startQn();
  address = (await cookieCall<{ address: string }>(qn, 'get_identity_info', {})).address;
}, 60_000);
afterAll(() => qn?.stop());
afterEach(() => {
  cleanup();
  setEmbedded(false);
  localStorage.clear();
  window.history.replaceState(null, '', '/');
  getNodeQueryClient().clear();
});

const shell = (): ParentConfigStore => ({
  get: () => ({ rpcEndpoint: qn.endpoint, rpcAuth: qn.authHeader, nodeAddress: address, nodeDisplayName: 'regtest node' }),
  subscribe: () => () => {},
  dispose() {},
});

function Signer(): null {
  useNodeRemoteSigner();
  return null;
}

/** The forum as its root mounts it, opened at `path`. */
function openForum(path: string) {
  window.history.replaceState(null, '', path);
  const options = { ...rpcProviderOptions(forumProfile), parentConfigStore: shell(), identityStore: { keyProvider: indexedDbKeyProvider('app-test') } };
  return render(
    <KorvalentProvider fallback={<p>loading core</p>}>
      <RpcProvider options={options}>
        <NodeIdentityProvider>
          <Signer />
          <App />
        </NodeIdentityProvider>
      </RpcProvider>
    </KorvalentProvider>,
  );
}

const LONG = { timeout: 30_000 };
const nav = () => screen.getByRole('navigation', { name: 'Main navigation' });
const hrefs = () => within(nav()).queryAllByRole('link').map((link) => link.getAttribute('href'));

describe('the header', () => {
  it('inside the shell page: the settings link, the profile page, and no identity link', async () => {
    setEmbedded(true);
    openForum('/spaces');
    await screen.findByRole('heading', { name: 'Spaces', level: 1 }, LONG);
    expect(within(nav()).getByRole('link', { name: 'Settings' }).getAttribute('href')).toBe('/settings');
    expect(within(nav()).getByRole('link', { name: 'Profile' }).getAttribute('href')).toBe('/profile');
    expect(hrefs()).not.toContain('/identity');
    expect(within(nav()).queryByText(/vx1/)).toBeNull();
  }, 60_000);

  it('alone in a browser: the initials and the address, named after the identity', async () => {
    openForum('/spaces');
    const identity = await within(nav()).findByRole('link', { name: `Identity: ${address}` }, LONG);
    expect(identity.getAttribute('href')).toBe('/identity');
    expect(identity.querySelector('strong')!.textContent).toBe(address.slice(3, 5).toUpperCase());
    expect(within(identity).getByTitle(address)).toBeTruthy();
    expect(hrefs()).toEqual(['/profile', '/identity', '/settings']);
  }, 60_000);

  it.each([
    ['without an identity', { identity: null, isLoading: false }, 'Create Identity', ['?', 'No Node Identity']],
    ['while the identity loads', { identity: null, isLoading: true }, 'Loading...', ['...']],
  ])('alone in a browser %s', (_what, state, name, shown) => {
    render(
      <TestRpcProvider value={{ rpc: null, connected: false }}>
        <TestNodeIdentityProvider value={{ ...state, error: null, sign: async () => null, refetch: () => {} }}>
          <TestSponsorshipProvider>
            <PreferencesProvider>
              <MemoryRouter>
                <MainLayout />
              </MemoryRouter>
            </PreferencesProvider>
          </TestSponsorshipProvider>
        </TestNodeIdentityProvider>
      </TestRpcProvider>,
    );
    const button = within(nav()).getByRole('link', { name });
    expect(button.getAttribute('href')).toBe('/identity');
    for (const text of shown) expect(within(button).getByText(text)).toBeTruthy();
  });
});

describe('the route table', () => {
  it.each([
    ['an unknown path ends at the space list', '/no/such/page', '/spaces', 'Spaces'],
    ['the root ends at the space list', '/', '/spaces', 'Spaces'],
    ['"/spaces/new/private" is the private-space form, not a space', '/spaces/new/private', '/spaces/new/private', 'Create Private Space'],
  ])('%s', async (_what, path, ends, heading) => {
    setEmbedded(true);
    openForum(path);
    expect(await screen.findByRole('heading', { name: heading }, LONG)).toBeTruthy();
    await waitFor(() => expect(window.location.pathname).toBe(ends));
    // No space view was opened for "new".
    expect(screen.queryByText(/Space not found|Loading space/)).toBeNull();
  }, 60_000);
});
