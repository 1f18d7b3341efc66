// The status bar on the sync hook's real reads: the stand-in node's own
// answers, the offline default without a connection, and the states the
// stand-in never reports from a transport that answers them.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { getNodeQueryClient, KeyboardNavigationProvider, KorvalentRpc, StatusBar, SYNC_POLL_MS, type RpcContextValue } from 'korvalent-frontend';
import { TestRpcProvider } from 'korvalent-frontend/testing';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { PreferencesProvider } from '../providers/PreferencesProvider';
import { FORUM_STATUS_BAR } from './forumStatusBar';
import { render } from '../testing/render';
import { standInFor } from '../testing/standIn';

const node = standInFor();
afterEach(() => {
  cleanup();
  getNodeQueryClient().clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function renderBar(value: RpcContextValue) {
  return render(
    <MemoryRouter future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
      <TestRpcProvider value={value}>
        <PreferencesProvider>
          <KeyboardNavigationProvider>
            <StatusBar options={FORUM_STATUS_BAR} />
          </KeyboardNavigationProvider>
        </PreferencesProvider>
      </TestRpcProvider>
    </MemoryRouter>,
  );
}

const labels = () => [...screen.getByRole('status').querySelectorAll('[aria-label]')].map((el) => el.getAttribute('aria-label'));
const texts = () => [...screen.getByRole('status').children].map((el) => el.textContent);

/** The stand-in's transport, counting its status reads. */
function standIn(): { rpc: KorvalentRpc; reads: () => number } {
  const rpc = node.rpc();
  let reads = 0;
  const call = rpc.call.bind(rpc);
  rpc.call = ((method: Parameters<typeof call>[0], ...rest: unknown[]) => {
    if (method === 'get_sync_status') reads += 1;
    return (call as (...args: unknown[]) => Promise<unknown>)(method, ...rest);
  }) as typeof rpc.call;
  return { rpc, reads: () => reads };
}

it('shows "Connecting..." until the first attempt, then Offline, no peers and "0 of 500 MB" while no node is found', () => {
  renderBar({ rpc: null, connected: false });
  expect(labels()).toEqual(['Sync status: Connecting...', '0 peers connected', 'Storage: 0 of 500 MB', 'Show keyboard shortcuts (press ?)']);
  cleanup();
  renderBar({ rpc: null, connected: false, nodeReachable: false });
  expect(labels()).toEqual(['Sync status: Offline', '0 peers connected', 'Storage: 0 of 500 MB', 'Show keyboard shortcuts (press ?)']);
  expect(texts().slice(0, 3)).toEqual(['○ Offline', '0 peers', '0/500 MB']);
});

it("shows the stand-in's state, peers and storage, and reads them again every 10 s", async () => {
  const { rpc, reads } = standIn();
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  renderBar({ rpc, connected: true, authReady: true });
  await waitFor(() => expect(labels()[0]).toBe('Sync status: Synced'), { timeout: 20_000 });
  // A fresh store is a fraction of a megabyte: one decimal below 10 MB; the
  // target is the settings page's (the node's own 1024 would be a second figure).
  expect(labels()[1]).toBe('0 peers connected');
  expect(labels()[2]).toMatch(/^Storage: \d(\.\d)? of 500 MB$/);
  expect(texts()[0]).toBe('● Synced');
  expect(reads()).toBe(1);
  act(() => vi.advanceTimersByTime(SYNC_POLL_MS - 1));
  expect(reads()).toBe(1);
  act(() => vi.advanceTimersByTime(1));
  expect(reads()).toBe(2);
});

it('says that the node refuses the credential rather than Synced', async () => {
  const { rpc, reads } = standIn();
  renderBar({ rpc, connected: true, authReady: true, credentialRefused: true });
  await waitFor(() => expect(reads()).toBe(1), { timeout: 20_000 });
  expect(labels()[0]).toBe('Sync status: Node refused access');
  expect(texts()[0]).toBe('✕ Node refused access');
});

describe('states the stand-in does not report', () => {
  const answering = (answer: () => unknown) =>
    ({ call: async (method: string) => (method === 'get_sync_status' ? answer() : []) }) as unknown as KorvalentRpc;
  const status = (state: string, chain_percent = 100) => ({
    state,
    chain_percent,
    peer_count: 3,
    storage_mb: 12.6,
    storage_target_mb: 2048,
    last_block_time: null,
  });

  it.each([
    ['syncing', 42, '◐ Syncing 42%'],
    ['behind', 90, '◔ Behind'],
    ['stalled', 100, '○ Offline'],
  ])('%s at %i%% reads %s', async (state, percent, expected) => {
    renderBar({ rpc: answering(() => status(state, percent)), connected: true });
    await waitFor(() => expect([texts()[0], labels()[1]]).toEqual([expected, '3 peers connected']));
    expect(labels()[2]).toBe('Storage: 13 of 500 MB');
  });

  it('turns Offline when a read fails, keeping the last figures', async () => {
    let fail = false;
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    renderBar({
      rpc: answering(() => {
        if (fail) throw new Error('TypeError: Load failed');
        return status('synced');
      }),
      connected: true,
    });
    await waitFor(() => expect(texts()[0]).toBe('● Synced'));
    fail = true;
    act(() => vi.advanceTimersByTime(SYNC_POLL_MS));
    await waitFor(() => expect(texts()[0]).toBe('○ Offline'));
    // Not as current: marked as the last ones known.
    expect(texts()[1]).toBe('Last known:');
    expect(labels()[1]).toBe('3 peers connected');
  });
});

it('opens the keyboard shortcuts from the status bar', () => {
  renderBar({ rpc: null, connected: false });
  expect(screen.queryByRole('dialog')).toBeNull();
  act(() => {
    fireEvent.click(screen.getByRole('button', { name: /keyboard shortcuts/i }));
  });
  const dialog = screen.getByRole('dialog', { name: 'Keyboard Shortcuts' });
  expect(dialog.textContent).toContain('New thread');
  expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
});
