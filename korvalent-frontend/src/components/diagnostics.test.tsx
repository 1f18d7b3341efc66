// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { ClientName } from '../client/profile';
import { CLIENT_PROFILES, profileWrapper } from '../testing/clientProfiles';
import { settle, until } from '../testing/dom';
import type { NodeStatus } from '../types/node';
import { DebugPanel, nodeLogPath } from './DebugPanel';
import { ErrorBoundary } from './ErrorBoundary';
import { hostStatusBar, NETWORK_STATUS_BAR, StatusBar } from './StatusBar';
import { ToastProvider, useToast } from './Toasts';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('ErrorBoundary', () => {
  const CORE = 'The Korvalent core library failed to initialize.';
  const LOADING = 'This may be a WASM loading issue.';
  it.each([
    ['forum', 'WASM init failed', CORE],
    ['feed', 'wasm init failed', null],
    ['wiki', 'WASM init failed', LOADING],
    ['search', 'bad module', LOADING],
    ['chat', 'WASM init failed', null],
  ] as const)('%s with "%s"', (client: ClientName, message, hint) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    let fail = true;
    function Child(): ReactNode {
      if (fail) throw new Error(message);
      return <p>fine</p>;
    }
    render(
      <ErrorBoundary options={CLIENT_PROFILES[client].errorPage}>
        <Child />
      </ErrorBoundary>,
    );
    expect(screen.getByRole('heading', { name: 'Something went wrong' })).toBeTruthy();
    expect(screen.getByText(message)).toBeTruthy();
    if (hint) expect(screen.getByText((t) => t.startsWith(hint))).toBeTruthy();
    else expect(screen.queryByText(/core library|WASM loading/)).toBeNull();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: client === 'chat' ? 'Try again' : 'Try Again' }));
    expect(screen.getByText('fine')).toBeTruthy();
  });
});

describe('notices', () => {
  it('a sixth notice drops the oldest; an error stays 6 s with its exit 200 ms before', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useToast(), { wrapper: ({ children }) => <ToastProvider>{children}</ToastProvider> });
    act(() => {
      result.current.error('boom');
      for (let i = 1; i <= 5; i += 1) result.current.info(`n${i}`, 0);
    });
    expect(result.current.toasts.map((t) => t.message)).toEqual(['n1', 'n2', 'n3', 'n4', 'n5']);
    act(() => {
      result.current.toasts.forEach((t) => result.current.removeToast(t.id));
      result.current.error('stays');
    });
    act(() => vi.advanceTimersByTime(5_700));
    expect(screen.getByRole('alert').className).not.toContain('kv-toast-exit');
    act(() => vi.advanceTimersByTime(150));
    expect(screen.getByRole('alert').className).toContain('kv-toast-exit');
    expect(screen.getByRole('alert').getAttribute('aria-live')).toBe('assertive');
    act(() => vi.advanceTimersByTime(200));
    expect(screen.queryByRole('region', { name: 'Notifications' })).toBeNull();
  });
});

describe('status bars', () => {
  it('the node-backed bar shows the state and keeps the last figures when the node stops answering', () => {
    const status = { chainPercent: 99.6, peerCount: 3, peersReceiving: 0, peersSending: 0, storageMB: 12.34, storageTargetMB: 500, lastBlockTime: 0, state: 'offline' as const };
    let error: string | null = null;
    const options = { ...NETWORK_STATUS_BAR, useReading: () => ({ shown: true, loading: false, error, status }) };
    const { rerender } = render(<StatusBar options={options} />);
    expect(screen.getByRole('status').textContent).toContain('Offline');
    expect(screen.getByRole('status').textContent).toContain('Sync 100%');
    expect(screen.getByRole('status').textContent).toContain('Storage 12.3 MB');
    error = 'down';
    rerender(<StatusBar options={options} />);
    expect(screen.getByRole('status').textContent).toContain('Disconnected');
    expect(screen.getByRole('status').textContent).toContain('Peers 3');
  });

  it('the host-backed bar renders nothing where it is unavailable', () => {
    const { container } = render(<StatusBar options={hostStatusBar({ documentationUrl: 'https://docs.example' })} />);
    expect(container.textContent).toBe('');
  });

  it('the host-backed bar polls get_node_status and stops the node through stop_node only', async () => {
    let status: NodeStatus = { running: true, rpc_port: 19736, peer_count: 0, network: 'testnet' };
    const host = {
      getNodeStatus: vi.fn(async () => status),
      stopNode: vi.fn(async () => {
        status = { ...status, running: false };
      }),
    };
    const options = hostStatusBar({ documentationUrl: 'https://docs.example', host, available: () => true, answerWithinMs: 2_000 });
    render(<StatusBar options={options} />);
    await until(() => screen.queryByText(/Connecting\.\.\./) !== null);
    expect(screen.getByText('RPC :19736')).toBeTruthy();
    fireEvent.keyDown(screen.getByRole('button', { name: 'Node controls' }), { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('Stop Node');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Stop Node' }));
    await until(() => screen.queryByText(/Stopped/) !== null);
    expect(host.stopNode).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Node controls' }));
    expect((screen.getByRole('menuitem', { name: 'Node Stopped (Restart App)' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('DebugPanel', () => {
  it.each([
    ['mainnet', '~/.config/korvalent/node.log'],
    ['testnet', '~/.config/korvalent-testnet/node.log'],
    ['regtest', '~/.config/korvalent-regtest/node.log'],
  ])('the %s log is in the folder the host uses', (network, path) => {
    expect(nodeLogPath(network)).toBe(path);
  });

  it("shows the node's own network, port and log folder, and the troubleshooting list without peers", async () => {
    const rpc = {
      call: vi.fn(async (method: string) => {
        if (method === 'get_info') return { version: '0.9', network: 'regtest', block_height: 1234, node_id: 'n'.repeat(20), p2p_port: 41234 };
        if (method === 'get_sync_status') return { state: 'synced', peer_count: 0, storage_mb: 1.25, last_block_time: null };
        return [];
      }),
    };
    render(<DebugPanel rpc={rpc as never} connected isOpen onClose={() => undefined} seedHost="seed.example" />, { wrapper: profileWrapper('feed') });
    await until(() => screen.queryByText('0.9') !== null);
    expect(screen.getByText('nnnnnnnn...nnnnnnnn')).toBeTruthy();
    expect(screen.getByText('Ensure port 41234 (regtest) is open in your firewall')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '▶ Node Logs' }));
    expect(screen.getByText('~/.config/korvalent-regtest/node.log')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '▶ Connected Peers (0)' }));
    expect(screen.getByText('Seeds: seed.example:41234 (regtest)')).toBeTruthy();
    expect(screen.queryByRole('table')).toBeNull();
    await settle(10);
  });
});
