// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { act, cleanup, renderHook } from '@testing-library/react';
import { notifyManager } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { identityModeFor, selectIdentityMode, storageKeyFor } from '../identity/identityMode';
import { saveStoredIdentity } from '../identity/identityStore';
import { createParentConfigStore, type ParentConfigStore } from '../rpc/parentConfig';
import { indexedDbKeyProvider } from '../encryption/protectionKey';
import { IdentityProvider, useIdentityContext } from '../providers/IdentityProvider';
import { NodeIdentityProvider, useNodeIdentity } from '../providers/NodeIdentityProvider';
import { RpcProvider } from '../providers/RpcProvider';
import { CLIENT_PROFILES } from '../testing/clientProfiles';
import { postFromParent, settle, setEmbedded, until } from '../testing/dom';
import { replyResult } from '../testing/fake-node';
import { TestClientProfile } from '../testing/providers';
import { seededFakeNode, shellConfigMessage } from '../testing/seededFakeNode';
import { useIdentitySigner, type IdentitySignerOptions } from './useIdentitySigner';
import { getNodeQueryClient } from '../reads/nodeQueries';

// The node identity reads through the query cache, whose default turn to
// tell the views is a timer this file fakes: it tells them in the same turn.
notifyManager.setScheduler(queueMicrotask);

const INFO = { version: '0.1.0', network: 'regtest' };
const NODE_KEY = 'cd'.repeat(32);
const SIGNATURE = '5a'.repeat(64);
const keyProvider = indexedDbKeyProvider('signer-test');
const SEED = '11'.repeat(32);

const fake = seededFakeNode(SEED);
let store: ParentConfigStore;
let identityCalls: number;
let identityReadyAt: number;

beforeEach(() => {
  localStorage.clear();
  fake.node.requests.length = 0;
  identityCalls = 0;
  identityReadyAt = 1;
  fake.node.respond = (req, res) => {
    const { method, params } = JSON.parse(req.body) as { method: string; params: { message?: string } };
    if (method === 'get_identity_info') {
      identityCalls++;
      const ready = identityCalls >= identityReadyAt;
      return replyResult(ready ? { has_identity: true, public_key: NODE_KEY, address: 'vx1node' } : { has_identity: false, public_key: null, address: null })(req, res);
    }
    if (method === 'sign_message') {
      if (params.message === 'ff') return void (res.writeHead(403, 'Forbidden'), res.end());
      return replyResult({ signature: SIGNATURE, public_key: NODE_KEY })(req, res);
    }
    replyResult(INFO)(req, res);
  };
  store = createParentConfigStore({ nodeFields: 'texts' });
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  store.dispose();
  setEmbedded(false);
  vi.useRealTimers();
  vi.restoreAllMocks();
  getNodeQueryClient().clear();
});

function wrapperFor(nodeIdentity = true) {
  return ({ children }: { children: ReactNode }) => (
    <RpcProvider options={{ client: 'feed', parentConfigStore: store, localEndpoint: fake.node.endpoint, identityStore: { keyProvider } }}>
      <IdentityProvider storeOptions={{ keyProvider }}>
        {nodeIdentity ? <NodeIdentityProvider>{children}</NodeIdentityProvider> : children}
      </IdentityProvider>
    </RpcProvider>
  );
}

const configMessage = (nodeAddress?: string) => shellConfigMessage(fake.node.endpoint, nodeAddress);

describe('identity mode', () => {
  it.each([
    ['not embedded, whatever the shell sent', { rpcEndpoint: 'e', rpcAuth: 'a', nodeAddress: 'vx1n' }, false, 'browser'],
    ['embedded, no configuration yet', null, true, 'pending'],
    ['embedded, an empty node address', { rpcEndpoint: 'e', rpcAuth: 'a', nodeAddress: '' }, true, 'browser'],
    ['embedded, no node address', { rpcEndpoint: 'e', rpcAuth: 'a' }, true, 'browser'],
    ['embedded, a node address', { rpcEndpoint: 'e', rpcAuth: 'a', nodeAddress: 'vx1n' }, true, 'node'],
  ] as const)('%s', (_name, config, embedded, mode) => {
    expect(selectIdentityMode(config, embedded)).toBe(mode);
  });

  it('moves from browser to node, and never back once the node identity was adopted', () => {
    setEmbedded(true);
    expect(identityModeFor(store).mode).toBe('pending');
    postFromParent(configMessage());
    expect(identityModeFor(store).mode).toBe('browser');
    postFromParent(configMessage('vx1node'));
    expect(identityModeFor(store)).toEqual({ mode: 'node', nodeAddress: 'vx1node', nodeDisplayName: 'Desk node' });
    postFromParent(configMessage(''));
    postFromParent(configMessage());
    expect(identityModeFor(store)).toMatchObject({ mode: 'node', nodeAddress: 'vx1node' });
  });

  it('keys the search lists per node identity', () => {
    expect(storageKeyFor('search-history', 'vx1node')).toBe('search-history:vx1node');
    expect(storageKeyFor('search-history', null)).toBe('search-history');
  });
});

describe('node identity', () => {
  it.each([
    ['at once', 1, 1],
    ['2 s after connecting, by the 3,000 ms retry', 4, 4],
  ])('is found %s', async (_name, readyAt, calls) => {
    identityReadyAt = readyAt;
    const { result } = renderHook(() => useNodeIdentity(), { wrapper: wrapperFor() });
    await until(() => identityCalls === 1 && !result.current.isLoading, 'the first fetch');
    for (const step of [500, 1_000, 1_500, 5_000]) {
      await act(() => vi.advanceTimersByTimeAsync(step));
      await settle(30);
    }
    await until(() => result.current.identity !== null, 'the identity');
    expect(result.current).toMatchObject({ identity: { publicKey: NODE_KEY, address: 'vx1node' }, error: null, isLoading: false });
    expect(identityCalls).toBe(calls);
  });

  it('reports a node without an identity after the last retry, and a failing call', async () => {
    identityReadyAt = Infinity;
    const { result } = renderHook(() => useNodeIdentity(), { wrapper: wrapperFor() });
    await until(() => identityCalls === 1, 'the first fetch');
    for (const step of [500, 1_000, 1_500]) {
      await act(() => vi.advanceTimersByTimeAsync(step));
      await settle(30);
    }
    await until(() => identityCalls === 4 && !result.current.isLoading, 'four fetches');
    expect(result.current).toMatchObject({ identity: null, error: 'Node has no identity loaded' });
    expect(await result.current.sign(Uint8Array.of(1))).toBeNull();

    fake.node.respond = (_req, res) => (res.writeHead(500, 'Internal Server Error'), res.end('down'));
    act(() => result.current.refetch());
    await until(() => result.current.error?.startsWith('HTTP 500') === true, 'the failure');
  });

  it('outside its provider it reports itself missing', async () => {
    const { result } = renderHook(() => useNodeIdentity());
    expect(result.current).toMatchObject({ identity: null, isLoading: true, error: 'NodeIdentityProvider not found' });
    expect(await result.current.sign(Uint8Array.of(1))).toBeNull();
  });
});

describe('the identity signer', () => {
  it('node mode: the shell names the node, and signing goes through sign_message', async () => {
    setEmbedded(true);
    const { result } = renderHook(() => useIdentitySigner({ ...CLIENT_PROFILES.feed.identitySigner, parentConfigStore: store }), { wrapper: wrapperFor() });
    expect(result.current).toMatchObject({ mode: 'pending', hasIdentity: false, loading: true });
    postFromParent(configMessage('vx1node'));
    await until(() => result.current.hasIdentity, 'the node identity');
    expect(result.current).toMatchObject({ mode: 'node', publicKey: NODE_KEY, address: 'vx1node', displayName: 'Desk node', loading: false });
    expect(Buffer.from(result.current.publicKeyBytes!).toString('hex')).toBe(NODE_KEY);

    const signature = await result.current.sign(Uint8Array.of(0xde, 0xad));
    expect(Buffer.from(signature!).toString('hex')).toBe(SIGNATURE);
    const call = fake.node.requests.find((r) => r.body.includes('sign_message'))!;
    expect(JSON.parse(call.body).params).toEqual({ message: 'dead' });
    expect(call.headers.authorization).toBe('Basic c2hlbGw6Y29va2ll');
    expect(await result.current.sign(Uint8Array.of(0xff))).toBeNull();
  });

  it.each([
    ['feed', CLIENT_PROFILES.feed.identitySigner],
    ['chat', CLIENT_PROFILES.chat.identitySigner],
    ['wiki', CLIENT_PROFILES.wiki.identitySigner],
  ] as [string, IdentitySignerOptions][])('browser mode (%s): signs with the stored key', async (_client, options) => {
    await saveStoredIdentity({ address: fake.address, publicKey: fake.publicKey, seed: SEED, createdAt: 1 }, { keyProvider });
    const { result } = renderHook(() => useIdentitySigner({ ...options, parentConfigStore: store }), { wrapper: wrapperFor() });
    await until(() => result.current.hasIdentity && !result.current.loading, 'the stored identity');
    expect(result.current).toMatchObject({ mode: 'browser', publicKey: fake.publicKey, address: fake.address, displayName: null });
    const message = new TextEncoder().encode('hello');
    const signature = await result.current.sign(message);
    expect(signature).toHaveLength(64);
    expect(fake.wasm.verify_signature(result.current.publicKeyBytes!, message, signature!)).toBe(true);
    expect(fake.node.requests.some((r) => r.body.includes('sign_message'))).toBe(false);
  });

  it('browser mode without a seed cannot sign; chat needs the whole record', async () => {
    await saveStoredIdentity({ address: fake.address, publicKey: fake.publicKey, seed: '', createdAt: 1 }, { keyProvider });
    for (const options of [CLIENT_PROFILES.feed.identitySigner, CLIENT_PROFILES.chat.identitySigner, CLIENT_PROFILES.wiki.identitySigner]) {
      const { result, unmount } = renderHook(() => useIdentitySigner({ ...options, parentConfigStore: store }), { wrapper: wrapperFor() });
      await until(() => !result.current.loading, 'the read');
      await settle(30);
      expect(result.current.hasIdentity).toBe(false);
      expect(await result.current.sign(Uint8Array.of(1))).toBeNull();
      unmount();
    }
  });

  it('forum: always the node identity, even standalone', async () => {
    await saveStoredIdentity({ address: fake.address, publicKey: fake.publicKey, seed: SEED, createdAt: 1 }, { keyProvider });
    const { result } = renderHook(() => useIdentitySigner({ ...CLIENT_PROFILES.forum.identitySigner, parentConfigStore: store }), { wrapper: wrapperFor() });
    await until(() => result.current.hasIdentity, 'the node identity');
    expect(result.current).toMatchObject({ mode: 'node', publicKey: NODE_KEY });
  });

  it('feed, node mode: the identity context presents the node identity without a seed and ignores changes', async () => {
    setEmbedded(true);
    await saveStoredIdentity({ address: fake.address, publicKey: fake.publicKey, seed: SEED, createdAt: 1 }, { keyProvider });
    const wrapper = ({ children }: { children: ReactNode }) => (
      <TestClientProfile profile={CLIENT_PROFILES.feed}>
        <RpcProvider options={{ client: 'feed', parentConfigStore: store, identityStore: { keyProvider } }}>
          <NodeIdentityProvider>
            <IdentityProvider parentConfigStore={store} storeOptions={{ keyProvider }}>
              {children}
            </IdentityProvider>
          </NodeIdentityProvider>
        </RpcProvider>
      </TestClientProfile>
    );
    const { result } = renderHook(() => useIdentityContext(), { wrapper });
    postFromParent(configMessage('vx1node'));
    await until(() => result.current.identity?.address === 'vx1node', 'the node identity');
    expect(result.current).toMatchObject({
      mode: 'node',
      identity: { address: 'vx1node', publicKey: NODE_KEY, seed: '', createdAt: 0 },
      hasValidIdentity: true,
    });
    await act(() => result.current.setIdentity({ address: 'vx1other', publicKey: 'ee'.repeat(32), seed: SEED, createdAt: 2 }));
    act(() => result.current.clearIdentity());
    expect(result.current.identity?.address).toBe('vx1node');
    expect(JSON.parse(localStorage.getItem('korvalent-identity')!).address).toBe(fake.address);
  });
});
