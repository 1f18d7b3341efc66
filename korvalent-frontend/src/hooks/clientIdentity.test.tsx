// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { cleanup, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { saveStoredIdentity } from '../identity/identityStore';
import { createParentConfigStore, type ParentConfigStore } from '../rpc/parentConfig';
import { indexedDbKeyProvider } from '../encryption/protectionKey';
import { IdentityProvider } from '../providers/IdentityProvider';
import { NodeIdentityProvider } from '../providers/NodeIdentityProvider';
import { RpcProvider, useRpc } from '../providers/RpcProvider';
import type { ClientName } from '../client/profile';
import { CLIENT_PROFILES } from '../testing/clientProfiles';
import { postFromParent, setEmbedded, until } from '../testing/dom';
import { replyResult } from '../testing/fake-node';
import { TestClientProfile } from '../testing/providers';
import { seededFakeNode, shellConfigMessage } from '../testing/seededFakeNode';
import {
  SignerIdentityProvider,
  useClientSigner,
  useNodeKeypair,
  useNodeModeIdentity,
  useSign,
  useSignerIdentity,
} from './clientIdentity';
import { getNodeQueryClient } from '../reads/nodeQueries';

const NODE_KEY = 'cd'.repeat(32);
const SIGNATURE = '5a'.repeat(64);
const SEED = '11'.repeat(32);
const keyProvider = indexedDbKeyProvider('client-identity-test');

const fake = seededFakeNode(SEED);
let store: ParentConfigStore;
let nodeHasIdentity: boolean;

beforeEach(() => {
  localStorage.clear();
  fake.node.requests.length = 0;
  nodeHasIdentity = true;
  fake.node.respond = (req, res) => {
    const { method } = JSON.parse(req.body) as { method: string };
    if (method === 'get_identity_info') {
      return replyResult(
        nodeHasIdentity
          ? { has_identity: true, public_key: NODE_KEY, address: 'vx1node' }
          : { has_identity: false, public_key: null, address: null },
      )(req, res);
    }
    if (method === 'sign_message') return replyResult({ signature: SIGNATURE, public_key: NODE_KEY })(req, res);
    replyResult({ version: '0.1.0', network: 'regtest' })(req, res);
  };
  store = createParentConfigStore({ nodeFields: 'texts' });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  store.dispose();
  setEmbedded(false);
  vi.restoreAllMocks();
  getNodeQueryClient().clear();
});

const configMessage = (nodeAddress?: string) => shellConfigMessage(fake.node.endpoint, nodeAddress);

const identityCalls = () => fake.node.requests.filter((r) => r.body.includes('get_identity_info')).length;
const signCalls = () => fake.node.requests.filter((r) => r.body.includes('sign_message')).length;

function chatWrapper({ children }: { children: ReactNode }) {
  return (
    <TestClientProfile profile={CLIENT_PROFILES.chat}>
      <RpcProvider options={{ client: 'chat', remoteSigner: true, parentConfigStore: store, localEndpoint: fake.node.endpoint, identityStore: { keyProvider } }}>
        <IdentityProvider storeOptions={{ keyProvider }}>
          <SignerIdentityProvider parentConfigStore={store}>{children}</SignerIdentityProvider>
        </IdentityProvider>
      </RpcProvider>
    </TestClientProfile>
  );
}

/** The node identity's providers over the forum's connection, in `client`'s profile. */
function nodeWrapperFor(client: ClientName) {
  return function NodeWrapper({ children }: { children: ReactNode }) {
    return (
      <TestClientProfile profile={CLIENT_PROFILES[client]}>
        <RpcProvider options={{ client: 'forum', parentConfigStore: store, localEndpoint: fake.node.endpoint, identityStore: { keyProvider } }}>
          <IdentityProvider storeOptions={{ keyProvider }}>
            <NodeIdentityProvider>{children}</NodeIdentityProvider>
          </IdentityProvider>
        </RpcProvider>
      </TestClientProfile>
    );
  };
}
const nodeWrapper = nodeWrapperFor('forum');

describe('chat identity', () => {
  it('fails outside its provider', () => {
    // jsdom would print the error React rethrows through the window.
    const quiet = (event: ErrorEvent) => event.preventDefault();
    window.addEventListener('error', quiet);
    try {
      expect(() => renderHook(() => useSignerIdentity())).toThrow('useSignerIdentity must be used within a SignerIdentityProvider');
    } finally {
      window.removeEventListener('error', quiet);
    }
  });

  it('node mode: the node identity with the shell display name, signing through the node, ready for the data hooks', async () => {
    setEmbedded(true);
    const { result } = renderHook(() => ({ chat: useSignerIdentity(), rpc: useRpc() }), { wrapper: chatWrapper });
    expect(result.current.chat).toMatchObject({ mode: 'pending', identity: null, hasIdentity: false, isLoading: true });
    postFromParent(configMessage('vx1node'));
    await until(() => result.current.chat.hasIdentity && result.current.rpc.authReady === true, 'the node identity');
    expect(result.current.chat).toMatchObject({
      mode: 'node',
      identity: { publicKey: NODE_KEY, address: 'vx1node', displayName: 'Desk node' },
      isLoading: false,
    });
    expect(Buffer.from(result.current.chat.publicKeyBytes!).toString('hex')).toBe(NODE_KEY);
    const signature = await result.current.chat.sign(Uint8Array.of(1, 2));
    expect(Buffer.from(signature!).toString('hex')).toBe(SIGNATURE);
  });

  it('browser mode: the complete stored record, signed locally, and the node is never asked for its identity', async () => {
    await saveStoredIdentity({ address: fake.address, publicKey: fake.publicKey, seed: SEED, createdAt: 1 }, { keyProvider });
    const { result } = renderHook(() => ({ chat: useSignerIdentity(), rpc: useRpc() }), { wrapper: chatWrapper });
    await until(() => result.current.chat.hasIdentity && result.current.rpc.authReady === true, 'the stored identity');
    expect(result.current.chat).toMatchObject({ mode: 'browser', identity: { publicKey: fake.publicKey, address: fake.address } });
    expect(result.current.chat.identity).not.toHaveProperty('displayName');
    const message = new TextEncoder().encode('hi');
    const signature = await result.current.chat.sign(message);
    expect(fake.wasm.verify_signature(result.current.chat.publicKeyBytes!, message, signature!)).toBe(true);
    expect(identityCalls()).toBe(0);
    expect(signCalls()).toBe(0);
  });
});

describe('feed and wiki identities', () => {
  it.each(['feed', 'wiki'] as const)('%s: node mode signs through the node, browser mode with the stored seed', async (client) => {
    const useSigner = () => useClientSigner(store);
    const wrapper = nodeWrapperFor(client);
    await saveStoredIdentity({ address: fake.address, publicKey: fake.publicKey, seed: SEED, createdAt: 1 }, { keyProvider });
    const browser = renderHook(useSigner, { wrapper });
    await until(() => browser.result.current.hasIdentity && !browser.result.current.loading, 'the stored identity');
    expect(browser.result.current).toMatchObject({ mode: 'browser', publicKey: fake.publicKey, address: fake.address });
    const message = Uint8Array.of(7);
    expect(fake.wasm.verify_signature(browser.result.current.publicKeyBytes!, message, (await browser.result.current.sign(message))!)).toBe(true);
    browser.unmount();

    setEmbedded(true);
    const framed = renderHook(useSigner, { wrapper });
    postFromParent(configMessage('vx1node'));
    await until(() => framed.result.current.mode === 'node' && framed.result.current.hasIdentity, 'the node identity');
    expect(framed.result.current).toMatchObject({ publicKey: NODE_KEY, address: 'vx1node', displayName: 'Desk node' });
    expect(Buffer.from((await framed.result.current.sign(message))!).toString('hex')).toBe(SIGNATURE);
  });
});

describe('search identity', () => {
  it('is pending, then browser, then node with the address and name', () => {
    setEmbedded(true);
    const { result } = renderHook(() => useNodeModeIdentity(store));
    expect(result.current).toEqual({ mode: 'pending', isNodeMode: false, nodeAddress: null, nodeDisplayName: null });
    postFromParent(configMessage());
    expect(result.current).toEqual({ mode: 'browser', isNodeMode: false, nodeAddress: null, nodeDisplayName: null });
    postFromParent(configMessage('vx1node'));
    expect(result.current).toEqual({ mode: 'node', isNodeMode: true, nodeAddress: 'vx1node', nodeDisplayName: 'Desk node' });
  });
});

describe('forum signing', () => {
  it('a node-backed key pair that never signs or gives out a seed itself, and useSign through sign_message', async () => {
    const { result } = renderHook(() => ({ keypair: useNodeKeypair(), sign: useSign() }), { wrapper: nodeWrapper });
    await until(() => result.current.sign.canSign, 'the node identity');
    const kp = result.current.keypair.keypair!;
    expect(Buffer.from(kp.publicKey()).toString('hex')).toBe(NODE_KEY);
    expect(kp.address()).toBe('vx1node');
    expect(() => kp.sign(Uint8Array.of(1))).toThrow('Use the async sign() from useStoredKeypair result instead of keypair.sign()');
    expect(() => kp.seed()).toThrow(
      'Seed is not available - identity private key is managed by the node. Private spaces require node-side key derivation (not yet implemented).',
    );
    expect(() => kp.free()).not.toThrow();
    expect(kp.address()).toBe('vx1node');

    expect(result.current.sign.signSource).toBe('stored');
    expect(Buffer.from((await result.current.sign.sign(Uint8Array.of(1)))!).toString('hex')).toBe(SIGNATURE);
    expect(Buffer.from((await result.current.keypair.sign(Uint8Array.of(2)))!).toString('hex')).toBe(SIGNATURE);
    expect(signCalls()).toBe(2);
  });

  it('without a node identity nothing can sign', async () => {
    nodeHasIdentity = false;
    const { result } = renderHook(() => ({ keypair: useNodeKeypair(), sign: useSign() }), { wrapper: nodeWrapper });
    await until(() => identityCalls() >= 1 && !result.current.keypair.isLoading, 'the first fetch');
    expect(result.current.keypair).toMatchObject({ keypair: null, address: null, error: 'Node has no identity loaded' });
    expect(result.current.sign).toMatchObject({ canSign: false, signSource: 'none' });
    expect(await result.current.sign.sign(Uint8Array.of(1))).toBeNull();
    expect(signCalls()).toBe(0);
  });
});
