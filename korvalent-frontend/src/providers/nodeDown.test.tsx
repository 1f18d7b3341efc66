// @vitest-environment jsdom
// A node that stops while a client is open, over a real HTTP server that
// stops answering (its connections are cut, as a stopped node's are
// refused): the client says so, its status bar marks the last figures,
// a proof of work fails before any worker mines, and the client finds the
// node again. Also the bar's start before the first answer.
import 'fake-indexeddb/auto';
import { act, cleanup, render, screen } from '@testing-library/react';
import { notifyManager } from '@tanstack/react-query';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { NodeDownNotice } from '../components/NodeDownNotice';
import { NETWORK_STATUS_BAR, StatusBar } from '../components/StatusBar';
import { usePostPow } from '../pow/useActionPow';
import { configureActionPowPool } from '../pow/actionPowWorker';
import { NODE_DOWN_NOTICE, NODE_UNREACHABLE_TEXT } from '../rpc/nodeReachability';
import { createParentConfigStore, type ParentConfigStore } from '../rpc/parentConfig';
import { indexedDbKeyProvider } from '../encryption/protectionKey';
import { channelWorker, type ChannelWorker } from '../testing/channelWorker';
import { settle, until } from '../testing/dom';
import { startFakeNode, type FakeNode, type Responder } from '../testing/fake-node';
import { NODE_PROBE_INTERVAL_MS, RpcProvider, useRpc, type RpcContextValue } from './RpcProvider';

notifyManager.setScheduler(queueMicrotask);

const INFO = { version: '0.1.0', network: 'regtest', uptime_seconds: 1, peer_count: 0, block_height: 0, node_id: 'n', rpc_port: 1, p2p_port: 2 };
const SYNC = { state: 'synced', chain_percent: 100, peer_count: 2, storage_mb: 3.5, storage_target_mb: 500, last_block_time: 1 };
const RESULTS: Record<string, unknown> = { get_info: INFO, get_sync_status: SYNC, get_peers: [] };

// A node that answers by method, one that is stopped (cuts every
// connection), and one that has not answered yet (holds the request).
const answering: Responder = (req, res) => {
  const { id, method } = JSON.parse(req.body) as { id: number; method: string };
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify({ jsonrpc: '2.0', id, result: RESULTS[method] ?? null }));
};
const stopped: Responder = (_req, res) => res.socket?.destroy();

let node: FakeNode;
let store: ParentConfigStore;
let made: ChannelWorker[];

beforeAll(async () => {
  node = await startFakeNode();
});
afterAll(() => node?.close());
beforeEach(() => {
  node.respond = answering;
  store = createParentConfigStore({ nodeFields: 'texts' });
  made = [];
  configureActionPowPool({ poolSize: 2, createWorker: () => (made.push(channelWorker()), made.at(-1)!.worker) });
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  store.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
  for (const w of made) w.worker.terminate?.();
});

function mount() {
  const seen: { value: RpcContextValue | null; pow: ReturnType<typeof usePostPow> | null } = { value: null, pow: null };
  function Probe() {
    seen.value = useRpc();
    seen.pow = usePostPow({ logger: { info() {}, warn() {} } });
    return null;
  }
  const options = { client: 'wiki' as const, parentConfigStore: store, identityStore: { keyProvider: indexedDbKeyProvider('node-down-test') }, localEndpoint: node.endpoint };
  render(
    <RpcProvider options={options}>
      <NodeDownNotice />
      <StatusBar options={NETWORK_STATUS_BAR} />
      <Probe />
    </RpcProvider>,
  );
  return seen;
}

const bar = () => document.querySelector('.kv-status-bar')?.textContent ?? '';
// Two ticks: a tick that heard a request end since the last one does not ask.
const probeTick = () => act(() => vi.advanceTimersByTimeAsync(2 * NODE_PROBE_INTERVAL_MS));

describe('a node that stops while the client is open', () => {
  it('is said so, with the last figures marked; a proof fails before mining; the node is found again', async () => {
    const seen = mount();
    await until(() => bar().includes('Sync 100%'), 'the first figures');
    expect(bar()).toContain('Synced');
    expect(screen.queryByRole('alert')).toBeNull();

    node.respond = stopped;
    await probeTick();
    await until(() => seen.value?.nodeReachable === false, 'the node found missing');
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(NODE_DOWN_NOTICE);
    expect(bar()).toContain('Disconnected');
    expect(bar()).toContain('Last known:');

    // Mined in the page's pool; the node is asked first, and no worker mines.
    let failure = '';
    await act(async () => {
      await seen.pow!.minePost('kept text', new Uint8Array(32).fill(1)).catch((e: Error) => (failure = e.message));
    });
    expect(failure).toBe(NODE_UNREACHABLE_TEXT);
    expect(seen.pow).toMatchObject({ state: 'error', error: NODE_UNREACHABLE_TEXT });
    expect(made.flatMap((w) => w.posted)).toEqual([]);

    node.respond = answering;
    await probeTick();
    await until(() => seen.value?.nodeReachable === true, 'the node found again');
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => {
      await seen.pow!.minePost('kept text', new Uint8Array(32).fill(1));
    });
    expect(seen.pow!.state).toBe('complete');
    expect(made.flatMap((w) => w.posted)).toContain('mine');
  });

  it('the bar says "Connecting..." until the first answer, and "Disconnected" once an attempt finds no node', async () => {
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    node.respond = (req, res) => void held.then(() => answering(req, res));
    mount();
    await settle();
    expect(bar()).toContain('Connecting...');
    expect(bar()).not.toContain('Disconnected');
    release();
    await until(() => bar().includes('Synced'), 'the first answer');
    cleanup();

    node.respond = stopped;
    mount();
    await until(() => bar().includes('Disconnected'), 'the failed first attempt');
    expect(screen.getByRole('alert').textContent).toBe(NODE_DOWN_NOTICE);
  });
});
