// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { act, cleanup, render, renderHook } from '@testing-library/react';
import { notifyManager } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { useNetworkStatus } from '../hooks/useNetworkStatus';
import { clearStoredIdentity, saveStoredIdentity } from '../identity/identityStore';
import { indexedDbKeyProvider } from '../encryption/protectionKey';
import { servedNodeEndpoint } from '../rpc/rpc';
import { createParentConfigStore, type ParentConfigStore } from '../rpc/parentConfig';
import { postFromParent, settle, setEmbedded, until } from '../testing/dom';
import { replyResult, type RecordedRequest } from '../testing/fake-node';
import { seededFakeNode } from '../testing/seededFakeNode';
import { RpcProvider, useRpc, type RpcContextValue, type RpcProviderOptions } from './RpcProvider';

// The network status reads through the query cache, whose default turn to
// tell the views is a timer this file fakes: it tells them in the same turn.
notifyManager.setScheduler(queueMicrotask);

const INFO = { version: '0.1.0', network: 'regtest', uptime_seconds: 1, peer_count: 0, block_height: 0, node_id: 'n', rpc_port: 1, p2p_port: 2 };
const keyProvider = indexedDbKeyProvider('rpc-provider-test');
const identityStore = { keyProvider };

const SEED = '7f'.repeat(32);
const fake = seededFakeNode(SEED);
let store: ParentConfigStore;

beforeEach(() => {
  fake.node.requests.length = 0;
  fake.node.respond = replyResult(INFO);
  localStorage.clear();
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
  for (const key of Object.getOwnPropertySymbols(globalThis)) {
    if (key.description?.startsWith('korvalent.rpcConnection.')) delete (globalThis as Record<symbol, unknown>)[key];
  }
});

const infoCalls = () => fake.node.requests.filter((r) => r.body.includes('"get_info"'));
const last = (): RecordedRequest => fake.node.requests[fake.node.requests.length - 1]!;

function mount(extra: Partial<RpcProviderOptions> = {}) {
  const seen: { value: RpcContextValue | null } = { value: null };
  function Probe() {
    seen.value = useRpc();
    return null;
  }
  // Without the node probe: these tests count the connection's attempts.
  const options: RpcProviderOptions = { client: 'wiki', parentConfigStore: store, identityStore, localEndpoint: fake.node.endpoint, watchIdentityWhenConfigured: true, nodeProbe: false, ...extra };
  const view = render(
    <RpcProvider options={options}>
      <Probe />
    </RpcProvider>,
  );
  return { seen, view };
}

describe('RpcProvider', () => {
  it('standalone without a node: one attempt every 5 s until the node answers, then stops', async () => {
    let up = false;
    fake.node.respond = (req, res) => (up ? replyResult(INFO)(req, res) : (res.writeHead(503), res.end()));
    const { seen } = mount();
    await until(() => infoCalls().length === 1, 'the first attempt');
    await settle();
    expect(seen.value).toMatchObject({ rpc: null, connected: false });
    await act(() => vi.advanceTimersByTimeAsync(4_900));
    await settle();
    expect(infoCalls()).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(100));
    await until(() => infoCalls().length === 2, 'the first retry');
    up = true;
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    await until(() => seen.value?.connected === true, 'the connection');
    expect(seen.value?.rpc?.getNodeInfo()).toEqual(INFO);
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    await settle();
    expect(infoCalls()).toHaveLength(3);
  });

  it('standalone: reconnects with signed requests when an identity is stored, and without when it is removed', async () => {
    const { seen } = mount();
    await until(() => seen.value?.connected === true, 'the connection');
    expect(last().headers['x-vx-identity']).toBeUndefined();
    const first = seen.value!.rpc;

    await saveStoredIdentity({ address: 'vx1test', publicKey: fake.publicKey, seed: SEED, createdAt: 1 }, identityStore);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    await until(() => seen.value?.rpc !== first, 'the signed connection');
    expect(last().headers['x-vx-identity']).toBe(fake.publicKey);
    expect(last().headers['x-vx-signature']).toMatch(/^[0-9a-f]{128}$/);
    const signed = seen.value!.rpc;

    // A steady identity causes no reconnection.
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    await settle();
    expect(seen.value!.rpc).toBe(signed);

    clearStoredIdentity();
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    await until(() => seen.value?.rpc !== signed, 'the unsigned connection');
    expect(last().headers['x-vx-identity']).toBeUndefined();
  });

  it('a failed reconnect keeps the connected client and starts the retry timer', async () => {
    const { seen } = mount();
    await until(() => seen.value?.connected === true, 'the connection');
    const first = seen.value!.rpc;
    fake.node.respond = (_req, res) => (res.writeHead(503), res.end());
    await saveStoredIdentity({ address: 'vx1test', publicKey: fake.publicKey, seed: SEED, createdAt: 1 }, identityStore);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    await until(() => infoCalls().length === 2, 'the reconnect');
    await settle();
    expect(seen.value).toMatchObject({ rpc: first, connected: true });
    fake.node.respond = replyResult(INFO);
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    await until(() => seen.value?.rpc !== first, 'the retry');
  });

  it('embedded: waits for the shell, connects once with its credential, ignores the stored identity and repeats', async () => {
    setEmbedded(true);
    await saveStoredIdentity({ address: 'vx1test', publicKey: fake.publicKey, seed: SEED, createdAt: 1 }, identityStore);
    const { seen } = mount();
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    await settle();
    expect(fake.node.requests).toHaveLength(0);

    const config = { type: 'KORVALENT_RPC_CONFIG', rpcEndpoint: fake.node.endpoint, rpcAuth: 'Basic c2hlbGw6Y29va2ll', nodeAddress: 'vx1node' };
    postFromParent({ ...config, rpcAuth: 'Basic from-elsewhere' }, 'http://elsewhere.example');
    postFromParent(config);
    await until(() => seen.value?.connected === true, 'the connection');
    for (let i = 0; i < 9; i++) {
      postFromParent(config);
      await act(() => vi.advanceTimersByTimeAsync(1_000));
    }
    await settle();
    expect(infoCalls()).toHaveLength(1);
    expect(last().headers.authorization).toBe('Basic c2hlbGw6Y29va2ll');
    expect(last().headers['x-vx-identity']).toBeUndefined();

    // A restarted node comes with a new cookie: that configuration reconnects.
    postFromParent({ ...config, rpcAuth: 'Basic bmV3OmNvb2tpZQ==' });
    await until(() => infoCalls().length === 2, 'the reconnection');
    await until(() => last().headers.authorization === 'Basic bmV3OmNvb2tpZQ==', 'the new credential');
  });

  it('forum and chat: a remote signer needs a connection, and a new mount reuses the page record', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    fake.node.respond = (_req, res) => (res.writeHead(503), res.end());
    const first = mount({ client: 'forum', remoteSigner: true, pageRecord: true });
    await until(() => infoCalls().length === 1, 'the attempt');
    await settle();
    act(() => first.seen.value!.setRemoteSigner!('ab'.repeat(32), async () => null));
    expect(warn).toHaveBeenCalledWith('[RPC] Cannot set remote signer - RPC not connected');
    expect(first.seen.value!.authReady).toBe(false);

    fake.node.respond = replyResult(INFO);
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    await until(() => first.seen.value?.connected === true, 'the connection');
    act(() => first.seen.value!.setRemoteSigner!('ab'.repeat(32), async () => null));
    expect(first.seen.value!.authReady).toBe(true);
    const rpc = first.seen.value!.rpc;
    first.view.unmount();

    const again = mount({ client: 'forum', remoteSigner: true, pageRecord: true });
    expect(again.seen.value).toMatchObject({ rpc, connected: true, authReady: true });
    await settle();
    expect(infoCalls()).toHaveLength(2);
  });

  it("standalone: connects to the node that the page's server names, ignoring a name that is no web URL", async () => {
    const meta = document.createElement('meta');
    meta.name = 'korvalent-node';
    document.head.append(meta);
    try {
      for (const [content, expected] of [
        [fake.node.endpoint, fake.node.endpoint],
        ['javascript:alert(1)', null],
        ['not a url', null],
        ['', null],
      ] as const) {
        meta.content = content;
        expect(servedNodeEndpoint()).toBe(expected);
      }
      meta.content = fake.node.endpoint;
      const { seen } = mount({ localEndpoint: undefined });
      await until(() => seen.value?.connected === true, 'the connection');
      expect(infoCalls()).toHaveLength(1);
    } finally {
      meta.remove();
    }
  });

  it('useRpc outside a provider fails', () => {
    expect(() => renderHook(() => useRpc())).toThrow('useRpc must be used within RpcProvider');
  });
});

describe('useNetworkStatus', () => {
  it('maps the node status every 10 s, fills a missing block time, and keeps the last status on failure', async () => {
    const sync = { state: 'syncing', chain_percent: 42, peer_count: 3, storage_mb: 10, storage_target_mb: 100, last_block_time: null };
    const peers = [{ direction: 'Inbound' }, { direction: 'Outbound' }, { direction: 'Inbound' }];
    let failing = false;
    fake.node.respond = (req, res) => {
      const { method } = JSON.parse(req.body) as { method: string };
      if (failing && method !== 'get_info') return void (res.writeHead(500, 'Internal Server Error'), res.end());
      replyResult(method === 'get_sync_status' ? sync : method === 'get_peers' ? peers : INFO)(req, res);
    };
    const wrapper = ({ children }: { children: ReactNode }) => (
      <RpcProvider options={{ client: 'wiki', parentConfigStore: store, identityStore, localEndpoint: fake.node.endpoint }}>{children}</RpcProvider>
    );
    const before = Math.floor(Date.now() / 1000);
    const { result } = renderHook(() => useNetworkStatus(), { wrapper });
    // Connecting until the node's first answer (not "Disconnected").
    expect(result.current).toEqual({ status: null, loading: true, error: null });
    await until(() => result.current.status !== null, 'the status');
    expect(result.current.status).toMatchObject({ chainPercent: 42, peerCount: 3, peersReceiving: 2, peersSending: 1, storageMB: 10, storageTargetMB: 100, state: 'syncing' });
    expect(result.current.status!.lastBlockTime).toBeGreaterThanOrEqual(before);

    sync.state = 'stalled';
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    await until(() => result.current.status?.state === 'offline', 'the next poll');

    failing = true;
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    await until(() => result.current.error !== null, 'the failure');
    expect(result.current.error).toMatch(/^HTTP 500: Internal Server Error/);
    expect(result.current.status?.chainPercent).toBe(42);
    expect(result.current.loading).toBe(false);
  });
});
