// @vitest-environment jsdom
// The node identity's display name against the real stand-in node: the
// hook, the card, and the embedded pages that show the name.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { DisplayNameCard } from '../../components/DisplayNameCard';
import { useIdentityName } from '../../hooks/useIdentityName';
import { bytesToHex } from '../../shared/encoding';
import { saveStoredIdentity } from '../../identity/identityStore';
import { createParentConfigStore, type ParentConfigStore } from '../../rpc/parentConfig';
import { indexedDbKeyProvider } from '../../encryption/protectionKey';
import { IdentityProvider } from '../../providers/IdentityProvider';
import { NodeIdentityProvider } from '../../providers/NodeIdentityProvider';
import { RpcProvider, useRpc } from '../../providers/RpcProvider';
import type { ClientName } from '../../client/profile';
import { CLIENT_PROFILES } from '../../testing/clientProfiles';
import { postFromParent, setEmbedded, until } from '../../testing/dom';
import { TestClientProfile } from '../../testing/providers';
import { startQn, type RunningNode } from '../../testing/qn';
import { initWasmForNode } from '../../testing/wasm-node';
import type { NodeIdentityInfo } from '../../types/node';
import type { KorvalentWasm } from '../../wasm';
import { IdentityPage } from './IdentityPage';
import { getNodeQueryClient } from '../../reads/nodeQueries';

let qn: RunningNode;
let wasm: KorvalentWasm;
let nodeIdentity: NodeIdentityInfo;
let store: ParentConfigStore;
const keyProvider = indexedDbKeyProvider('identity-name-test');

async function call<T>(method: string, params: Record<string, unknown>): Promise<T> {
  const reply = await fetch(qn.endpoint, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: qn.authHeader },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method, params }),
  });
  return ((await reply.json()) as { result: T }).result;
}

beforeAll(async () => {
  wasm = await initWasmForNode();
  qn = await startQn();
  nodeIdentity = await call<NodeIdentityInfo>('get_identity_info', {});
});
afterAll(() => qn?.stop());
beforeEach(async () => {
  await call('set_identity_name', { name: null });
  store = createParentConfigStore({ nodeFields: 'texts' });
});
afterEach(() => {
  cleanup();
  store.dispose();
  setEmbedded(false);
  localStorage.clear();
  vi.restoreAllMocks();
  getNodeQueryClient().clear();
});

/** The shell's configuration: the node's cookie as credential. */
function embedInShell(): void {
  setEmbedded(true);
  postFromParent({
    type: 'KORVALENT_RPC_CONFIG',
    rpcEndpoint: qn.endpoint,
    rpcAuth: qn.authHeader,
    nodeAddress: nodeIdentity.address,
    nodeDisplayName: 'ignored here',
  });
}

function ConnectedProbe(): ReactNode {
  return useRpc().connected ? <p>connected</p> : null;
}

function Providers({ client = 'feed', children }: { client?: ClientName; children?: ReactNode }) {
  return (
    <TestClientProfile profile={CLIENT_PROFILES[client]}>
      <RpcProvider options={{ client: 'feed', parentConfigStore: store, localEndpoint: qn.endpoint, identityStore: { keyProvider } }}>
        <NodeIdentityProvider>
          <IdentityProvider parentConfigStore={store} storeOptions={{ keyProvider }}>
            <MemoryRouter initialEntries={['/identity']} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
              {children}
            </MemoryRouter>
          </IdentityProvider>
        </NodeIdentityProvider>
      </RpcProvider>
    </TestClientProfile>
  );
}

describe('useIdentityName against qn', () => {
  it('with the shell credential: reads, sets (trimmed), refuses too long a name with the node text, clears', async () => {
    embedInShell();
    const { result } = renderHook(() => ({ rpc: useRpc(), name: useIdentityName() }), { wrapper: Providers });
    await until(() => result.current.rpc.connected && !result.current.name.loading, 'the first read', 30_000);
    expect(result.current.name).toMatchObject({ name: null, error: null });

    const cases: Array<[string | null, boolean, string | null, string | null]> = [
      ['  Alice  ', true, 'Alice', null],
      ['x'.repeat(65), false, 'Alice', 'RPC Error -32602: Invalid params: name must be at most 64 characters'],
      ['   ', true, null, null],
      ['Bob', true, 'Bob', null],
      [null, true, null, null],
    ];
    for (const [input, accepted, name, error] of cases) {
      let ok: boolean | undefined;
      await act(async () => {
        ok = await result.current.name.updateName(input);
      });
      expect([input, ok, result.current.name.name, result.current.name.error]).toEqual([input, accepted, name, error]);
      expect(result.current.name.saving).toBe(false);
    }
    await call('set_identity_name', { name: 'Set elsewhere' });
    await act(() => result.current.name.refetch());
    expect(result.current.name.name).toBe('Set elsewhere');
  });

  it("a browser identity's signed request cannot rename the node", async () => {
    const kp = new wasm.WasmKeypair();
    await saveStoredIdentity({ address: kp.address(), publicKey: bytesToHex(kp.publicKey()), seed: bytesToHex(kp.seed()), createdAt: 1 }, { keyProvider });
    kp.free();
    const { result } = renderHook(() => ({ rpc: useRpc(), name: useIdentityName() }), { wrapper: Providers });
    await until(() => result.current.rpc.connected && !result.current.name.loading, 'the first read', 30_000);
    let ok: boolean | undefined;
    await act(async () => {
      ok = await result.current.name.updateName('Mallory');
    });
    expect(ok).toBe(false);
    expect(result.current.name.error).toMatch(/^(HTTP 40[13]|RPC Error)/);
    expect((await call<{ identity_name: string | null }>('get_identity_name', {})).identity_name).toBeNull();
  });
});

describe('the display name on the pages', () => {
  it('the card sets, edits and clears the name', async () => {
    embedInShell();
    render(
      <Providers>
        <ConnectedProbe />
        <DisplayNameCard />
      </Providers>,
    );
    await screen.findByText('connected', {}, { timeout: 30_000 });
    const set = await screen.findByRole('button', { name: 'Set Name' });
    expect(screen.getByText('No display name set')).toBeTruthy();
    fireEvent.click(set);
    const input = screen.getByPlaceholderText('Enter display name (optional)') as HTMLInputElement;
    expect(input.maxLength).toBe(64);
    fireEvent.change(input, { target: { value: '  Carol ' } });
    expect(screen.getByText('8/64 characters')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByRole('button', { name: 'Edit Name' });
    expect(screen.getByText('Carol')).toBeTruthy();
    expect((await call<{ identity_name: string }>('get_identity_name', {})).identity_name).toBe('Carol');

    fireEvent.click(screen.getByRole('button', { name: 'Edit Name' }));
    fireEvent.change(screen.getByPlaceholderText('Enter display name (optional)'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('No display name set');
    expect(screen.getByRole('button', { name: 'Set Name' })).toBeTruthy();
  });

  it('feed standalone reaching the node: a refused save stays in edit mode with the error', async () => {
    render(
      <Providers>
        <IdentityPage />
      </Providers>,
    );
    await screen.findByText('Your Node Identity', {}, { timeout: 30_000 });
    expect(screen.getByText(nodeIdentity.public_key!)).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: 'Set Name' }));
    fireEvent.change(screen.getByPlaceholderText('Enter display name (optional)'), { target: { value: 'Dave' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByRole('alert');
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
  });

  it.each([
    ['feed', { chars: 12 }],
    ['forum', { chars: 6 }],
  ] as const)('%s embedded: the managed card with the name in bold and the node address', async (client, { chars }) => {
    await call('set_identity_name', { name: 'Erin' });
    embedInShell();
    render(
      <Providers client={client}>
        <IdentityPage />
      </Providers>,
    );
    const name = await screen.findByText('Erin', {}, { timeout: 30_000 });
    expect(name.tagName).toBe('STRONG');
    expect(screen.getByText(/Managed by the Korvalent app/)).toBeTruthy();
    const address = nodeIdentity.address!;
    const shown = await screen.findByTitle(address);
    expect(shown.textContent).toBe(`${address.slice(0, chars)}...${address.slice(-chars)}`);
  });
});
