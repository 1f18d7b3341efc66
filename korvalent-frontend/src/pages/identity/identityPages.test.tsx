// @vitest-environment jsdom
// The identity pages' flows in jsdom with the real WebAssembly core and a
// scripted node on 127.0.0.1 (which has no identity unless a test says so).
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation, useNavigate } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { useIdentityName } from '../../hooks/useIdentityName';
import { SignerIdentityProvider } from '../../hooks/clientIdentity';
import { bytesToHex } from '../../shared/encoding';
import { IDENTITY_STORAGE_KEY, loadStoredIdentity, saveStoredIdentity, type StoredIdentity } from '../../identity/identityStore';
import { encodeInviteToken } from '../../sponsorship/invite';
import { createParentConfigStore, type ParentConfigStore } from '../../rpc/parentConfig';
import { indexedDbKeyProvider } from '../../encryption/protectionKey';
import { IdentityProvider } from '../../providers/IdentityProvider';
import { NODE_IDENTITY_RETRY_DELAYS_MS, NodeIdentityProvider } from '../../providers/NodeIdentityProvider';
import { RpcProvider, useRpc } from '../../providers/RpcProvider';
import { CLIENT_PROFILES } from '../../testing/clientProfiles';
import { postFromParent, resetSharedParentConfigStore, setEmbedded, until } from '../../testing/dom';
import { replyResult, startFakeNode, type FakeNode } from '../../testing/fake-node';
import { TestClientProfile } from '../../testing/providers';
import { initWasmForNode } from '../../testing/wasm-node';
import type { KorvalentWasm } from '../../wasm';
import type { IdentityInviteSlot, InviteRedemptionProps } from './invite';
import { IdentityPage } from './IdentityPage';
import { RequireIdentity } from './RequireIdentity';

const keyProvider = indexedDbKeyProvider('identity-pages-test');
const NODE_KEY = 'cd'.repeat(32);
let wasm: KorvalentWasm;
let node: FakeNode;
let store: ParentConfigStore;
let nodeHasIdentity: boolean;

beforeAll(async () => {
  wasm = await initWasmForNode();
  node = await startFakeNode();
});
afterAll(() => node?.close());
beforeEach(() => {
  localStorage.clear();
  nodeHasIdentity = false;
  node.requests.length = 0;
  node.respond = (req, res) => {
    const { method } = JSON.parse(req.body) as { method: string };
    if (method === 'get_identity_info') {
      return replyResult(
        nodeHasIdentity
          ? { has_identity: true, public_key: NODE_KEY, address: 'vx1nodeaddressfortests' }
          : { has_identity: false, public_key: null, address: null },
      )(req, res);
    }
    if (method === 'get_identity_name') return replyResult({ identity_name: null })(req, res);
    replyResult({ version: '0.1.0', network: 'regtest' })(req, res);
  };
  store = createParentConfigStore({ nodeFields: 'texts' });
});
afterEach(() => {
  cleanup();
  store.dispose();
  setEmbedded(false);
  window.history.replaceState(null, '', '/');
  vi.restoreAllMocks();
});

function Probe(): ReactNode {
  const location = useLocation();
  const navigate = useNavigate();
  return (
    <>
      <output data-testid="where">{location.pathname}</output>
      <output data-testid="state">{JSON.stringify(location.state)}</output>
      <button type="button" onClick={() => navigate('/identity')}>
        go to identity
      </button>
    </>
  );
}

/** The clients with an identity page. */
type IdentityPageClient = 'forum' | 'feed' | 'chat' | 'search';

function renderClient(client: IdentityPageClient, start: string, invite?: IdentityInviteSlot) {
  const guarded = client === 'search' ? <p>PROTECTED</p> : <RequireIdentity>PROTECTED</RequireIdentity>;
  let tree: ReactNode = (
    <MemoryRouter initialEntries={['/', start]} initialIndex={1} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
      <Routes>
        <Route path="/identity" element={<IdentityPage invite={invite} />} />
        <Route path="/protected" element={guarded} />
        <Route path="/" element={<p>HOME</p>} />
      </Routes>
      <Probe />
    </MemoryRouter>
  );
  if (client === 'chat') tree = <SignerIdentityProvider parentConfigStore={store}>{tree}</SignerIdentityProvider>;
  tree = (
    <IdentityProvider storeOptions={{ keyProvider }} parentConfigStore={store}>
      {tree}
    </IdentityProvider>
  );
  if (client === 'forum' || client === 'feed') tree = <NodeIdentityProvider>{tree}</NodeIdentityProvider>;
  const rpcClient = client === 'search' ? 'search' : client;
  return render(
    <TestClientProfile profile={CLIENT_PROFILES[client]}>
      <RpcProvider
        options={{ client: rpcClient, parentConfigStore: store, localEndpoint: node.endpoint, identityStore: { keyProvider } }}
      >
        {tree}
      </RpcProvider>
    </TestClientProfile>,
  );
}

const where = () => screen.getByTestId('where').textContent;
const routeState = () => JSON.parse(screen.getByTestId('state').textContent || 'null') as Record<string, unknown> | null;
/** The feed asks the node for its identity first; the browser section follows its answer. */
async function feedReady(button: string): Promise<void> {
  await until(() => node.requests.some((r) => r.body.includes('get_identity_info')), 'the node identity fetch', 20_000);
  await screen.findByRole('button', { name: button }, { timeout: 20_000 });
}
/** Without a node identity the feed asks again a few times; resolves once every retry has been answered. */
async function feedRetriesAnswered(): Promise<void> {
  const asked = () => node.requests.filter((r) => r.body.includes('get_identity_info')).length;
  await until(() => asked() > NODE_IDENTITY_RETRY_DELAYS_MS.length, 'the node identity retries', 20_000);
  await until(() => screen.queryByText('Loading identity from node...') === null, 'the last node answer', 20_000);
}
const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

function browserIdentity(withSeed = true): StoredIdentity {
  const kp = new wasm.WasmKeypair();
  const identity = { address: kp.address(), publicKey: bytesToHex(kp.publicKey()), seed: withSeed ? bytesToHex(kp.seed()) : '', createdAt: 1_700_000_000 };
  kp.free();
  return identity;
}

function verifiesAt20(identity: StoredIdentity | null): boolean {
  const pow = identity?.powSolution;
  if (!identity || !pow) return false;
  const key = Uint8Array.from(Buffer.from(identity.publicKey, 'hex'));
  return wasm.verify_identity_pow(key, BigInt(pow.timestamp), BigInt(pow.nonce), 20);
}

describe('guards', () => {
  it.each([
    ['feed', 'no identity', null, { needsUpgrade: undefined }],
    ['feed', 'an identity without a seed', false, { needsUpgrade: true }],
    ['forum', 'no node identity', null, { needsUpgrade: undefined }],
    ['chat', 'no identity', null, { needsUpgrade: undefined }],
    ['chat', 'an identity without a seed', false, { needsUpgrade: undefined }],
  ] as const)('%s standalone with %s: to /identity, remembering where from', async (client, _what, seeded, expected) => {
    if (seeded !== null) await saveStoredIdentity(browserIdentity(seeded), { keyProvider });
    renderClient(client, '/protected');
    await until(() => where() === '/identity', 'the redirect');
    expect(routeState()).toMatchObject({ from: { pathname: '/protected' } });
    expect(routeState()?.needsUpgrade).toBe(expected.needsUpgrade);
  });

  it('feed embedded: no identity redirects; forum embedded shows the page', async () => {
    setEmbedded(true);
    renderClient('feed', '/protected');
    await until(() => where() === '/identity', 'the feed redirect');
    cleanup();
    nodeHasIdentity = true;
    renderClient('forum', '/protected');
    postFromParent({ type: 'KORVALENT_RPC_CONFIG', rpcEndpoint: node.endpoint, rpcAuth: 'Basic eDp5' });
    await screen.findByText('PROTECTED', {}, { timeout: 20_000 });
  });

  it('chat node mode never redirects and /identity shows only the managed card, even with a stored identity', async () => {
    await saveStoredIdentity(browserIdentity(), { keyProvider });
    setEmbedded(true);
    renderClient('chat', '/protected');
    postFromParent({
      type: 'KORVALENT_RPC_CONFIG',
      rpcEndpoint: node.endpoint,
      rpcAuth: 'Basic eDp5',
      nodeAddress: 'vx1nodeaddressfortests',
      nodeDisplayName: 'Desk node',
    });
    // The scripted node has no identity: the guard waits for it.
    await screen.findByRole('status', { name: 'Loading identity from node...' }, { timeout: 20_000 });
    expect(where()).toBe('/protected');

    nodeHasIdentity = true;
    click('go to identity');
    await screen.findByText(/Managed by the Korvalent app/);
    expect(screen.getByRole('link', { name: 'Back to Chat' }).getAttribute('href')).toBe('/channels/@me');
    expect(screen.queryByText('Your Identity')).toBeNull();
    expect(screen.queryByText('Create New Identity')).toBeNull();
  });

  it('search embedded shows the managed card before any configuration', async () => {
    // A page that has received no configuration yet.
    resetSharedParentConfigStore();
    setEmbedded(true);
    renderClient('search', '/identity');
    expect(screen.getByText(/Managed by the Korvalent app/)).toBeTruthy();
    expect(screen.getByText('Resolving your identity\u2026')).toBeTruthy();
  });
});

describe('creating a browser identity', () => {
  it('chat: key pair, mining at 20 bits, save, back to where the guard came from', async () => {
    renderClient('chat', '/protected');
    await screen.findByRole('button', { name: 'Generate Identity' }, { timeout: 20_000 });
    click('Generate Identity');
    expect(screen.getByText('Keypair generated! Address preview:')).toBeTruthy();
    click('Start Mining PoW');
    expect(screen.getByText('Mining Proof-of-Work')).toBeTruthy();
    await screen.findByText('Mining complete!', {}, { timeout: 60_000 });
    expect(screen.getByText(/^Found in [\d,]+ attempts \(\d+\.\ds\)$/)).toBeTruthy();
    click('Save Identity');
    await screen.findByText('PROTECTED', {}, { timeout: 20_000 });

    const saved = await loadStoredIdentity({ keyProvider });
    expect(saved?.powSolution?.difficulty).toBe(20);
    expect(verifiesAt20(saved)).toBe(true);
    const kp = wasm.WasmKeypair.fromSeed(Uint8Array.from(Buffer.from(saved!.seed, 'hex')));
    expect([kp.address(), bytesToHex(kp.publicKey())]).toEqual([saved!.address, saved!.publicKey]);
    kp.free();
  });

  it('cancel leads to Start Over, which drops the key pair', async () => {
    renderClient('search', '/identity');
    await screen.findByRole('button', { name: 'Generate Identity' });
    click('Generate Identity');
    click('Start Mining PoW');
    // Within the first 100 ms, before the run starts.
    click('Cancel Mining');
    await screen.findByText('Mining was cancelled.');
    click('Start Over');
    expect(screen.getByRole('button', { name: 'Generate Identity' })).toBeTruthy();
    expect(localStorage.getItem(IDENTITY_STORAGE_KEY)).toBeNull();
  });

  it('feed: saving goes through the backup prompt, which saves on closing', async () => {
    renderClient('feed', '/protected');
    await feedReady('Generate New Identity');
    expect(screen.getByRole('button', { name: 'Import Existing Identity' })).toBeTruthy();
    click('Generate New Identity');
    click('Start Mining PoW');
    await screen.findByText('Mining complete!', {}, { timeout: 60_000 });
    // The node's identity retries come while the run is under way or done;
    // they must not take the page away from it.
    await feedRetriesAnswered();
    expect(screen.getByText('Mining complete!')).toBeTruthy();
    click('Save Identity');
    const dialog = screen.getByRole('alertdialog', { name: 'Backup Your Identity' });
    const shownSeed = (screen.getByLabelText('Your Backup Key (Seed)') as HTMLInputElement).value;
    expect(localStorage.getItem(IDENTITY_STORAGE_KEY)).toBeNull();
    fireEvent.click(screen.getByRole('checkbox'));
    click('Continue');
    await screen.findByText('PROTECTED', {}, { timeout: 20_000 });
    expect(dialog.isConnected).toBe(false);
    const saved = await loadStoredIdentity({ keyProvider });
    expect(saved?.seed).toBe(shownSeed);
    expect(saved?.powSolution?.difficulty).toBe(20);
    expect(verifiesAt20(saved)).toBe(true);
  });
});

describe('feed: import, delete, the node identity', () => {
  it('imports a seed (trimmed, any case) without a proof of work, then shows it', async () => {
    const kp = new wasm.WasmKeypair();
    const seed = bytesToHex(kp.seed());
    const address = kp.address();
    kp.free();
    renderClient('feed', '/identity');
    await feedReady('Import Existing Identity');
    click('Import Existing Identity');
    const input = screen.getByPlaceholderText('Enter 64 hex characters (your seed/private key)') as HTMLInputElement;
    expect(input.type).toBe('password');
    expect((screen.getByRole('button', { name: 'Import' }) as HTMLButtonElement).disabled).toBe(true);

    for (const bad of ['abc', 'ab'.repeat(31), 'zz'.repeat(32), `${seed}00`]) {
      fireEvent.change(input, { target: { value: bad } });
      click('Import');
      expect(screen.getByRole('alert').textContent).toBe('Invalid seed: must be 64 hex characters (32 bytes)');
    }
    fireEvent.change(input, { target: { value: `  ${seed.toUpperCase()}\n` } });
    await act(async () => click('Import'));
    await until(() => where() === '/', 'the home page');

    const saved = await loadStoredIdentity({ keyProvider });
    expect(saved).toMatchObject({ address, seed });
    expect(saved?.powSolution).toBeUndefined();
    click('go to identity');
    await screen.findByText('Your Identity');
    expect(screen.getByText('Verified Identity')).toBeTruthy();
    expect(screen.queryByText('PoW Difficulty')).toBeNull();
    expect(screen.getByText("If you clear your browser data or use a different browser, you'll need to import your identity using your backup seed.")).toBeTruthy();
  });

  it('Cancel closes and clears the import form', async () => {
    renderClient('feed', '/identity');
    await feedReady('Import Existing Identity');
    click('Import Existing Identity');
    fireEvent.change(screen.getByPlaceholderText(/Enter 64 hex characters/), { target: { value: 'abc' } });
    click('Cancel');
    expect(screen.queryByText('Import Identity')).toBeNull();
    click('Import Existing Identity');
    expect((screen.getByPlaceholderText(/Enter 64 hex characters/) as HTMLInputElement).value).toBe('');
  });

  it('deletes through the typed confirmation', async () => {
    const identity = browserIdentity();
    await saveStoredIdentity(identity, { keyProvider });
    renderClient('feed', '/identity');
    await feedReady('Delete Identity');
    click('Delete Identity');
    const dialog = screen.getByRole('alertdialog', { name: 'Delete Identity Permanently?' });
    expect(dialog.textContent).toContain(identity.address);
    fireEvent.change(screen.getByPlaceholderText('DELETE'), { target: { value: 'delete' } });
    fireEvent.click(dialog.querySelector('button.korvalent-danger')!);
    await screen.findByText('Create New Identity');
    expect(localStorage.getItem(IDENTITY_STORAGE_KEY)).toBeNull();
  });

  it('a node with an identity is shown instead of the browser identity', async () => {
    nodeHasIdentity = true;
    await saveStoredIdentity(browserIdentity(), { keyProvider });
    renderClient('feed', '/identity');
    await screen.findByText('Your Node Identity', {}, { timeout: 20_000 });
    expect(screen.getByText(NODE_KEY)).toBeTruthy();
    expect(screen.getByText('Display Name')).toBeTruthy();
    expect(screen.queryByText('Your Identity')).toBeNull();
  });
});

describe('chat: an older identity and deletion', () => {
  it('an identity without a seed must be replaced', async () => {
    const old = browserIdentity(false);
    await saveStoredIdentity(old, { keyProvider });
    renderClient('chat', '/identity');
    await screen.findByText('Identity Upgrade Required', {}, { timeout: 20_000 });
    expect(screen.getByText(old.address)).toBeTruthy();
    click('Delete Old Identity & Create New');
    expect(screen.getByText('Create New Identity')).toBeTruthy();
    expect(localStorage.getItem(IDENTITY_STORAGE_KEY)).toBeNull();
  });

  it("deletes only after the browser's confirmation", async () => {
    await saveStoredIdentity(browserIdentity(), { keyProvider });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    renderClient('chat', '/identity');
    await screen.findByText('Your Identity', {}, { timeout: 20_000 });
    click('Delete Identity');
    expect(confirm).toHaveBeenCalledWith('Are you sure you want to delete your identity? This cannot be undone.');
    expect(screen.getByText('Your Identity')).toBeTruthy();
    click('Delete Identity');
    expect(screen.getByText('Create New Identity')).toBeTruthy();
  });
});

describe('an identity this device cannot unlock', () => {
  it('is shown as locked, kept, and deleted only by the explicit choice', async () => {
    const locked = browserIdentity();
    // Sealed under another device's key.
    await saveStoredIdentity(locked, { keyProvider: indexedDbKeyProvider('another-device') });
    const record = localStorage.getItem(IDENTITY_STORAGE_KEY);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    renderClient('chat', '/protected');
    await screen.findByText('Identity Locked', {}, { timeout: 20_000 });
    expect(screen.getByText(/cannot be unlocked with this device's key/)).toBeTruthy();
    expect(screen.getByText(locked.address)).toBeTruthy();
    expect(screen.queryByText('Create New Identity')).toBeNull();
    click('Delete Locked Identity & Create New');
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(IDENTITY_STORAGE_KEY)).toBe(record);
    click('Delete Locked Identity & Create New');
    expect(screen.getByText('Create New Identity')).toBeTruthy();
    expect(localStorage.getItem(IDENTITY_STORAGE_KEY)).toBeNull();
  });

  it('feed: restoring it from its backup seed unlocks it', async () => {
    const kp = new wasm.WasmKeypair();
    const seed = bytesToHex(kp.seed());
    const locked = { address: kp.address(), publicKey: bytesToHex(kp.publicKey()), seed, createdAt: 1_700_000_000 };
    kp.free();
    await saveStoredIdentity(locked, { keyProvider: indexedDbKeyProvider('another-device') });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    renderClient('feed', '/identity');
    await feedReady('Restore from Backup Seed');
    click('Restore from Backup Seed');
    fireEvent.change(screen.getByPlaceholderText('Enter 64 hex characters (your seed/private key)'), { target: { value: seed } });
    click('Import');
    await until(() => where() === '/', 'the page to leave after the import', 20_000);
    expect(await loadStoredIdentity({ keyProvider })).toMatchObject({ address: locked.address, seed });
  });
});

describe('feed: the invite field', () => {
  function slot(done: InviteRedemptionProps[]): IdentityInviteSlot {
    return {
      Redemption: (props) => (
        <button type="button" onClick={() => (done.push(props), props.onDone())}>
          redeem {props.invite.offer_id}
        </button>
      ),
    };
  }

  it('a token in the fragment fills the field, the fragment goes, and a bad token is only a hint', async () => {
    window.history.replaceState(null, '', '/identity#invite=not-an-invite');
    renderClient('feed', '/identity', slot([]));
    await feedReady('Generate New Identity');
    const field = (await screen.findByPlaceholderText('Paste invite link or code', {}, { timeout: 20_000 })) as HTMLInputElement;
    expect(field.value).toBe('not-an-invite');
    expect(window.location.hash).toBe('');
    expect(window.location.pathname).toBe('/identity');
    expect(await screen.findByText(/That invite code doesn.t look right/, {}, { timeout: 20_000 })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Generate New Identity' })).toBeTruthy();
  });

  it('a valid invite is redeemed after the identity is saved, then the page leaves', async () => {
    const token = encodeInviteToken({ offer_id: 'offer-7', sponsor: 'vx1sponsor', net: 'regtest' });
    const done: InviteRedemptionProps[] = [];
    renderClient('feed', '/identity', slot(done));
    await feedReady('Generate New Identity');
    const field = await screen.findByPlaceholderText('Paste invite link or code', {}, { timeout: 20_000 });
    fireEvent.change(field, { target: { value: `korvalent://invite#invite=${token}` } });
    expect(screen.getByText(/Invite looks good/)).toBeTruthy();

    const kp = new wasm.WasmKeypair();
    const seed = bytesToHex(kp.seed());
    kp.free();
    click('Import Existing Identity');
    fireEvent.change(screen.getByPlaceholderText(/Enter 64 hex characters/), { target: { value: seed } });
    await act(async () => click('Import'));
    await screen.findByText('Welcome to Korvalent');
    click('redeem offer-7');
    await until(() => where() === '/', 'the home page');
    expect(done[0]?.invite).toMatchObject({ offer_id: 'offer-7', sponsor: 'vx1sponsor' });
  });
});

describe('useIdentityName failures', () => {
  it('a failed read, a refused update and a failed update reach the caller as texts', async () => {
    let setReply: unknown = { success: false, identity_name: null };
    node.respond = (req, res) => {
      const { method, id } = JSON.parse(req.body) as { method: string; id: number };
      const fail = (message: string) => {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ jsonrpc: '2.0', id, error: { code: -32603, message } }));
      };
      if (method === 'get_identity_name') return fail('store unavailable');
      if (method === 'set_identity_name') return setReply === 'fail' ? fail('disk full') : replyResult(setReply)(req, res);
      replyResult({ version: '0.1.0', network: 'regtest' })(req, res);
    };
    const { result } = renderHook(() => ({ rpc: useRpc(), name: useIdentityName() }), {
      wrapper: ({ children }) => (
        <RpcProvider options={{ client: 'feed', parentConfigStore: store, localEndpoint: node.endpoint, identityStore: { keyProvider } }}>
          {children}
        </RpcProvider>
      ),
    });
    await until(() => result.current.rpc.connected && !result.current.name.loading, 'the read', 20_000);
    expect(result.current.name).toMatchObject({ name: null, error: 'RPC Error -32603: store unavailable' });

    for (const [reply, error] of [
      [{ success: false, identity_name: null }, 'Failed to update display name'],
      ['fail', 'RPC Error -32603: disk full'],
    ] as const) {
      setReply = reply;
      let ok: boolean | undefined;
      await act(async () => {
        ok = await result.current.name.updateName('Frank');
      });
      expect([ok, result.current.name.error, result.current.name.name]).toEqual([false, error, null]);
    }
  });
});
