// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { usePow } from '../pow/usePow';
import { useStoredKeypair } from '../hooks/useStoredKeypair';
import { IDENTITY_STORAGE_KEY, type StoredIdentity } from '../identity/identityStore';
import { forgetMiningRate, recordMiningRate } from '../pow/miningEstimate';
import { indexedDbKeyProvider } from '../encryption/protectionKey';
import { IdentityProvider, useIdentityContext } from '../providers/IdentityProvider';
import { until } from '../testing/dom';
import { initWasmForNode } from '../testing/wasm-node';
import type { KorvalentWasm } from '../wasm';
import { AddressDisplay } from './AddressDisplay';
import { IdentityCard } from './IdentityCard';
import { PowProgress } from './PowProgress';
import { WaveLoader } from './WaveLoader';

let wasm: KorvalentWasm;
const keyProvider = indexedDbKeyProvider('components-test');
beforeAll(async () => {
  wasm = await initWasmForNode();
});
beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('AddressDisplay', () => {
  it.each([
    ['vx1abcdefghijkl', 'vx1abcdefghijkl'],
    ['vx1abcdefghijklm', 'vx1abc...hijklm'],
  ])('shows %s as %s', (address, shown) => {
    render(<AddressDisplay address={address} showCopy={false} />);
    expect(screen.getByTitle(address).textContent).toBe(shown);
  });

  it('copies the full address and confirms it for two seconds; a failure is logged', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('denied'));
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<AddressDisplay address="vx1qqqqqqqqqqqqqqqqqqqqqqqqqqq" />);
    // Drawn icons in the suite's icon-button style: no glyph that a font may lack.
    const drawn = (button: HTMLElement) => {
      expect(button.textContent).toBe('');
      expect(button.querySelector('svg')).not.toBeNull();
      expect(button.classList.contains('kv-icon-button')).toBe(true);
    };
    drawn(screen.getByRole('button', { name: 'Copy address' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy address' })));
    expect(writeText).toHaveBeenCalledWith('vx1qqqqqqqqqqqqqqqqqqqqqqqqqqq');
    expect(screen.getByRole('button', { name: 'Address copied' }).title).toBe('Copied!');
    drawn(screen.getByRole('button', { name: 'Address copied' }));
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy address' })));
    expect(error).toHaveBeenCalledWith('Failed to copy address:', expect.any(Error));
    expect(screen.getByRole('button', { name: 'Copy address' })).toBeTruthy();
  });
});

describe('PowProgress, IdentityCard, WaveLoader', () => {
  it('draws the chance that a proof was found and estimates from the measured pace; the forum goes indeterminate', () => {
    forgetMiningRate();
    const onCancel = vi.fn();
    // 2^10 attempts expected; 512 in 2 s: a chance of 1 - e^-0.5, and 1,024 / 256 per second.
    const { rerender } = render(<PowProgress attempts={512} elapsedMs={2_000} difficulty={10} onCancel={onCancel} />);
    expect(screen.getByRole('progressbar', { name: 'Mining progress: 39%' })).toBeTruthy();
    expect(screen.getByText('Estimated time: ~4s')).toBeTruthy();
    expect(screen.getByText('256')).toBeTruthy();
    expect(screen.getByText('2.0s')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel Mining' }));
    expect(onCancel).toHaveBeenCalled();

    // Never nearly full at the start: a tenth of the expected work is a tenth of a chance.
    rerender(<PowProgress attempts={102} elapsedMs={400} difficulty={10} onCancel={onCancel} variant="indeterminate-near-end" />);
    expect(screen.getByRole('progressbar', { name: 'Mining progress: 9%' })).toBeTruthy();
    rerender(<PowProgress attempts={4_096} elapsedMs={16_000} difficulty={10} onCancel={onCancel} variant="indeterminate-near-end" />);
    expect(screen.getByRole('progressbar', { name: 'Mining in progress, almost done...' }).hasAttribute('aria-valuenow')).toBe(false);
    rerender(<PowProgress attempts={4_096} elapsedMs={16_000} difficulty={10} onCancel={onCancel} />);
    expect(screen.getByRole('progressbar', { name: 'Mining progress: 95%' })).toBeTruthy();

    // Before a run reports: the last run's pace, else nothing.
    rerender(<PowProgress attempts={0} elapsedMs={0} difficulty={12} onCancel={onCancel} />);
    expect(screen.queryByText(/^Estimated time/)).toBeNull();
    act(() => recordMiningRate({ attempts: 400, elapsedMs: 2_000 }));
    expect(screen.getByText('Estimated time: ~20s')).toBeTruthy();
    rerender(<PowProgress attempts={0} elapsedMs={0} difficulty={30} onCancel={onCancel} lastRate={null} />);
    expect(screen.queryByText(/^Estimated time/)).toBeNull();
    forgetMiningRate();
  });

  it('shows the identity card and the loader', () => {
    const identity: StoredIdentity = { address: 'vx1qzabcdefghij', publicKey: 'ab'.repeat(32), seed: '', createdAt: 0, powSolution: { nonce: '1', timestamp: '2', difficulty: 17 } };
    render(<IdentityCard identity={identity} />);
    expect(screen.getByText('QZ')).toBeTruthy();
    expect(screen.getByText('17')).toBeTruthy();
    expect(screen.getByText('Verified Identity')).toBeTruthy();
    render(<WaveLoader />);
    render(<WaveLoader text="Connecting" fullScreen />);
    expect(screen.getByRole('status', { name: 'Loading' })).toBeTruthy();
    expect(screen.getByRole('status', { name: 'Connecting' }).textContent).toBe('Connecting');
  });
});

describe('IdentityProvider and key pairs', () => {
  const wrapper = ({ children }: { children: ReactNode }) => <IdentityProvider storeOptions={{ keyProvider }}>{children}</IdentityProvider>;

  it('reads an identity without a seed as not valid, saves protected, clears', async () => {
    localStorage.setItem(IDENTITY_STORAGE_KEY, JSON.stringify({ address: 'vx1old', publicKey: 'ab'.repeat(32), createdAt: 5 }));
    const { result } = renderHook(() => ({ ctx: useIdentityContext(), kp: useStoredKeypair() }), { wrapper });
    await until(() => !result.current.ctx.isLoading, 'the read');
    expect(result.current.ctx).toMatchObject({ identity: { address: 'vx1old', seed: '' }, hasValidIdentity: false });

    const kp = new wasm.WasmKeypair();
    const seed = Buffer.from(kp.seed()).toString('hex');
    const fresh = { address: kp.address(), publicKey: Buffer.from(kp.publicKey()).toString('hex'), seed, createdAt: 9 };
    kp.free();
    await act(() => result.current.ctx.setIdentity(fresh));
    expect(result.current.ctx.hasValidIdentity).toBe(true);
    expect(localStorage.getItem(IDENTITY_STORAGE_KEY)).not.toContain(seed);
    await until(() => result.current.kp.keypair !== null, 'the key pair');
    expect(result.current.kp.address).toBe(fresh.address);
    expect(result.current.kp.sign(Uint8Array.of(1))).toHaveLength(64);

    act(() => result.current.ctx.clearIdentity());
    expect(result.current.ctx.identity).toBeNull();
    expect(localStorage.getItem(IDENTITY_STORAGE_KEY)).toBeNull();
  });

  it('a failed save leaves the identity as it was', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const noKey = () => Promise.reject(new Error('no key'));
    const { result } = renderHook(() => useIdentityContext(), {
      wrapper: ({ children }) => <IdentityProvider storeOptions={{ keyProvider: noKey }}>{children}</IdentityProvider>,
    });
    await until(() => !result.current.isLoading, 'the read');
    await act(() => result.current.setIdentity({ address: 'vx1x', publicKey: 'ab'.repeat(32), seed: '11'.repeat(32), createdAt: 1 }));
    expect(result.current.identity).toBeNull();
    expect(error.mock.calls[0]?.[0]).toBe('[Identity] Failed to save:');
    expect(error.mock.calls.flat().join(' ')).not.toContain('11'.repeat(32));
  });

  it('outside its provider the context fails', () => {
    expect(() => renderHook(() => useIdentityContext())).toThrow('useIdentityContext must be used within IdentityProvider');
  });
});

describe('usePow', () => {
  it('mines an identity proof that verifies', async () => {
    const key = Uint8Array.from({ length: 32 }, (_, i) => i);
    const { result } = renderHook(() => usePow());
    act(() => result.current.mine(key, 6));
    expect(result.current.state).toBe('initializing');
    await until(() => result.current.state === 'complete', 'the solution');
    const { nonce, timestamp } = result.current.solution!;
    expect(wasm.verify_identity_pow(key, BigInt(timestamp), BigInt(nonce), 6)).toBe(true);
    expect(result.current.attempts).toBeGreaterThan(0);
  });

  it.each([
    ['package', {}],
    ['feed (batched)', { batched: true }],
  ])('%s: a cancel within the first 100 ms ends in "cancelled"; a second mine is ignored', async (_name, options) => {
    vi.useFakeTimers();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { result } = renderHook(() => usePow(options));
    const key = new Uint8Array(32);
    act(() => result.current.mine(key, 30));
    act(() => result.current.mine(key, 30));
    expect(warn).toHaveBeenCalledWith('[usePow] Already mining');
    act(() => result.current.cancel());
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(result.current.state).toBe('cancelled');
    act(() => result.current.reset());
    expect(result.current).toMatchObject({ state: 'idle', solution: null, attempts: 0 });
  });

  it('feed (batched): counts failed batches and stops at a cancel between them', async () => {
    const { result } = renderHook(() => usePow({ batched: true }));
    act(() => result.current.mine(new Uint8Array(32), 40));
    await until(() => result.current.attempts >= 20_000, 'two batches', 30_000);
    expect(result.current.state).toBe('mining');
    act(() => result.current.cancel());
    await until(() => result.current.state === 'cancelled', 'the cancel');
  });
});
