// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { useKorvalent, useRequireKorvalent } from '../hooks/useKorvalent';
import type { KorvalentWasm } from '../wasm';
import { KorvalentProvider } from './KorvalentProvider';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Each test gets a fresh page-global loader state and module instances.
beforeEach(() => {
  delete (globalThis as Record<symbol, unknown>)[Symbol.for('korvalent.wasm')];
  vi.resetModules();
});

let root: Root | null = null;
let container: HTMLElement;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  container?.remove();
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const fakeCore = { version: () => '0.1.0' } as unknown as KorvalentWasm;

async function freshLoader() {
  const wasm = await import('../wasm/instance');
  const provider = await import('./KorvalentProvider');
  const hooks = await import('../hooks/useKorvalent');
  return { wasm, provider, hooks };
}

function mount(node: React.ReactNode) {
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
  act(() => root!.render(node));
}

describe('initWasm', () => {
  it('loads once for concurrent callers and then resolves at once', async () => {
    const { wasm } = await freshLoader();
    const load = deferred<KorvalentWasm>();
    const source = vi.fn(() => load.promise);
    wasm.setWasmSource(source);
    expect(() => wasm.getWasm()).toThrow('WASM not initialized. Call initWasm() first and await its completion.');
    const a = wasm.initWasm();
    const b = wasm.initWasm();
    expect(wasm.isWasmLoaded()).toBe(false);
    load.resolve(fakeCore);
    expect(await a).toBe(fakeCore);
    expect(await b).toBe(fakeCore);
    expect(await wasm.initWasm()).toBe(fakeCore);
    expect(source).toHaveBeenCalledTimes(1);
    expect(wasm.getWasm()).toBe(fakeCore);
    // A module evaluated again in the same page finds the loaded core.
    vi.resetModules();
    const again = await import('../wasm/instance');
    expect(again.isWasmLoaded()).toBe(true);
    expect(again.getWasm()).toBe(fakeCore);
  });

  it('lets a failed load be tried again', async () => {
    const { wasm } = await freshLoader();
    const source = vi.fn().mockRejectedValueOnce(new Error('404')).mockResolvedValueOnce(fakeCore);
    wasm.setWasmSource(source);
    await expect(wasm.initWasm()).rejects.toThrow('404');
    await expect(wasm.initWasm()).resolves.toBe(fakeCore);
  });
});

describe('KorvalentProvider', () => {
  it('shows only the fallback until the core is loaded, then the children', async () => {
    const { wasm, provider, hooks } = await freshLoader();
    const load = deferred<KorvalentWasm>();
    wasm.setWasmSource(() => load.promise);
    const onLoad = vi.fn();
    const Child = () => {
      const { isLoaded } = hooks.useRequireKorvalent();
      return <span>app {String(isLoaded)}</span>;
    };
    mount(
      <provider.KorvalentProvider fallback={<p>loading</p>} onLoad={onLoad}>
        <Child />
      </provider.KorvalentProvider>,
    );
    expect(container.textContent).toBe('loading');
    await act(async () => load.resolve(fakeCore));
    expect(container.textContent).toBe('app true');
    expect(onLoad).toHaveBeenCalledTimes(1);
  });

  it('keeps the fallback after a failure and reports it', async () => {
    const { wasm, provider, hooks } = await freshLoader();
    wasm.setWasmSource(() => Promise.reject('no module'));
    const onError = vi.fn();
    let seen: ReturnType<typeof useKorvalent> | undefined;
    const Probe = () => {
      seen = hooks.useKorvalent();
      return null;
    };
    mount(
      <provider.KorvalentProvider fallback={<p>loading</p>} onError={onError}>
        <Probe />
      </provider.KorvalentProvider>,
    );
    await act(async () => {});
    expect(container.textContent).toBe('loading');
    expect(onError).toHaveBeenCalledWith(new Error('no module'));
    expect(seen).toBeUndefined();

    // Without a fallback the children render and see the error.
    const load = Promise.reject(new Error('bad wasm'));
    load.catch(() => {});
    act(() => root?.unmount());
    delete (globalThis as Record<symbol, unknown>)[Symbol.for('korvalent.wasm')];
    wasm.setWasmSource(() => load);
    mount(
      <provider.KorvalentProvider>
        <Probe />
      </provider.KorvalentProvider>,
    );
    await act(async () => {});
    expect(seen).toEqual({ isLoaded: false, loadError: new Error('bad wasm') });
  });

  it('useRequireKorvalent fails while the core is not loaded', () => {
    const Child = () => {
      useRequireKorvalent();
      return null;
    };
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => mount(<KorvalentProvider><Child /></KorvalentProvider>)).toThrow('Korvalent WASM not loaded yet');
  });
});
