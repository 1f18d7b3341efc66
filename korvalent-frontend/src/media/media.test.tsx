// @vitest-environment jsdom
import { IDBFactory } from 'fake-indexeddb';
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { ImageGallery, activeIndexFromScroll } from '../components/ImageGallery';
import { fetchMediaUrl, useMediaUpload } from '../hooks/useMediaUpload';
import { until } from '../testing/dom';
import { type CompressionStep, compressImage, compressionSteps, type ImageEncoder, MAX_MEDIA_BYTES, mediaDataUrl, type MediaRpc } from './media';
import { createMediaCache, MEMORY_CACHE_MAX_BYTES, MEMORY_CACHE_MAX_SIZE, memoryEntryBytes } from './mediaCache';
import { estimateBytes } from '../shared/sizedLru';
import { profileWrapper } from '../testing/clientProfiles';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('compression', () => {
  it('pins the forum and feed steps: quality down to 0.5, then 80 % of the sides at 0.8, ten tries and a last 0.5', () => {
    expect([...compressionSteps(1000, 500, 'quality-then-size')]).toEqual([
      { width: 1000, height: 500, quality: 0.85 },
      { width: 1000, height: 500, quality: 0.75 },
      { width: 1000, height: 500, quality: 0.65 },
      { width: 1000, height: 500, quality: 0.55 },
      { width: 1000, height: 500, quality: 0.45 },
      { width: 800, height: 400, quality: 0.8 },
      { width: 800, height: 400, quality: 0.7 },
      { width: 800, height: 400, quality: 0.6 },
      { width: 800, height: 400, quality: 0.5 },
      { width: 640, height: 320, quality: 0.8 },
      { width: 640, height: 320, quality: 0.5 },
    ]);
  });

  it('pins the chat steps: the longer side at most 2048, 0.85 down to 0.05', () => {
    const steps = [...compressionSteps(4000, 3000, 'capped-side')];
    expect(steps.map((s) => s.quality)).toEqual([0.85, 0.75, 0.65, 0.55, 0.45, 0.35, 0.25, 0.15, 0.05]);
    expect(steps[0]).toMatchObject({ width: 2048, height: 1536 });
  });

  // An encoder whose output shrinks with quality and area, so the loop's stop is visible.
  const encoder = (bytesAt: (s: CompressionStep) => number, seen: CompressionStep[] = []): ImageEncoder => ({
    load: async () => ({ width: 4000, height: 3000, source: {} as CanvasImageSource }),
    encode: async (_src, step) => {
      seen.push(step);
      return new Blob([new Uint8Array(bytesAt(step))], { type: 'image/jpeg' });
    },
  });

  it('stops at the first encode under the target and names the file .jpg', async () => {
    const seen: CompressionStep[] = [];
    const out = await compressImage(new File([new Uint8Array(9)], 'photo.png', { type: 'image/png' }), 1000, {
      encoder: encoder((s) => (s.quality < 0.6 ? 900 : 5000), seen),
    });
    expect(seen.map((s) => s.quality)).toEqual([0.85, 0.75, 0.65, 0.55]);
    expect(out.name).toBe('photo.jpg');
    expect(out.type).toBe('image/jpeg');
    expect(out.size).toBe(900);
  });

  it('uses the last encode when the target is never reached', async () => {
    const seen: CompressionStep[] = [];
    await compressImage(new File([new Uint8Array(9)], 'a.webp'), 10, { encoder: encoder(() => 50, seen) });
    expect(seen).toHaveLength(11);
    expect(seen.at(-1)!.quality).toBe(0.5);
  });

  it.each([
    ['an unreadable image', { load: async () => Promise.reject(new Error('x')), encode: async () => null }, 'Failed to load image'],
    ['an encoder that returns nothing', { load: async () => ({ width: 1, height: 1, source: {} as CanvasImageSource }), encode: async () => null }, 'Failed to compress image'],
  ])('%s fails with its text', async (_n, enc, text) => {
    await expect(compressImage(new File([new Uint8Array(1)], 'a.png'), 10, { encoder: enc as ImageEncoder })).rejects.toThrow(text);
  });
});

describe('image addresses', () => {
  it.each([
    ['image/png', 'iVBORw0KGgo=', 'data:image/png;base64,iVBORw0KGgo='],
    ['image/jpeg', 'AAAA', 'data:image/jpeg;base64,AAAA'],
    ['image/svg+xml', 'PHN2Zz4=', null],
    ['text/html', 'PGI+', null],
    ['encrypted:image/png', 'AAAA', null],
    ['image/png;base64,AAAA#', 'AAAA', null],
    ['image/png', 'AA"onerror="x', null],
    ['image/png', 'AAA', null],
    ['image/png', '', null],
    [undefined, 'AAAA', null],
  ])('%s with %s', (type, data, url) => {
    expect(mediaDataUrl(type, data)).toBe(url);
  });
});

describe('caches', () => {
  it('memory entries expire from when they were stored, however often read, and the least recently used goes first', () => {
    let now = 0;
    const cache = createMediaCache({ indexedDB: null, now: () => now });
    cache.setInMemory('k', 1, 10_000);
    for (now = 0; now <= 10_000; now += 3_000) expect(cache.getFromMemory('k')).toBe(1);
    now = 10_001;
    expect(cache.getFromMemory('k')).toBeNull();
    now = 20_000;
    for (let i = 0; i < MEMORY_CACHE_MAX_SIZE; i += 1) cache.setInMemory(`e${i}`, i);
    now += 1;
    cache.getFromMemory('e0');
    cache.setInMemory('new', 'x');
    expect(cache.getFromMemory('e0')).toBe(0);
    expect(cache.getFromMemory('e1')).toBeNull();
  });

  // A string whose entry under `key` takes `share` of the memory budget.
  const urlTaking = (key: string, share: number) => 'x'.repeat(Math.floor((MEMORY_CACHE_MAX_BYTES * share - memoryEntryBytes(key, '')) / 2));

  it('memory entries are bounded by bytes: the least recently used go first, and one larger than the budget is not kept', () => {
    let now = 0;
    const cache = createMediaCache({ indexedDB: null, now: () => now });
    for (const key of ['a', 'b', 'c']) cache.setInMemory(key, urlTaking(key, 0.3));
    now = 1;
    expect(cache.getFromMemory('a')).not.toBeNull();
    cache.setInMemory('d', urlTaking('d', 0.3));
    expect(['a', 'b', 'c', 'd'].map((k) => cache.getFromMemory(k) !== null)).toEqual([true, false, true, true]);
    // Too large for the whole budget: not kept, and the key's old value is gone too.
    cache.setInMemory('a', urlTaking('a', 1.01));
    expect(cache.getFromMemory('a')).toBeNull();
    expect(['c', 'd'].map((k) => cache.getFromMemory(k) !== null)).toEqual([true, true]);
    // A buffer counts by its bytes.
    cache.setInMemory('buf', new Uint8Array(Math.floor(MEMORY_CACHE_MAX_BYTES * 0.5)));
    expect(['c', 'd', 'buf'].map((k) => cache.getFromMemory(k) !== null)).toEqual([false, true, true]);
  });

  it('expired memory entries make room before a live one is evicted', () => {
    let now = 0;
    const cache = createMediaCache({ indexedDB: null, now: () => now });
    cache.setInMemory('long', urlTaking('long', 0.45), 60_000);
    // More recently used than "long", but expired by the time room is needed.
    cache.setInMemory('short', urlTaking('short', 0.45), 1_000);
    now = 2_000;
    cache.setInMemory('new', urlTaking('new', 0.45));
    expect(cache.getFromMemory('long')).not.toBeNull();
    expect(cache.getFromMemory('new')).not.toBeNull();
  });

  it.each([
    ['a string, as UTF-16', 'abc', 6],
    ['bytes', new Uint8Array(10), 10],
    ['a buffer', new ArrayBuffer(7), 7],
    ['a blob', new Blob(['12345']), 5],
    ['a record, by its JSON', { data: 'xy' }, '{"data":"xy"}'.length * 2],
    ['a number', 42, 16],
    ['a record with no JSON', { n: 1n }, 1024],
  ])('the size of %s', (_what, value, bytes) => {
    expect(estimateBytes(value)).toBe(bytes);
  });

  const nodeWith = (media: Record<string, { media_type: string; data: string }>) => {
    const call = vi.fn(async (method: string, params?: Record<string, unknown>) => {
      if (method !== 'get_media') throw new Error('unexpected');
      const m = media[String(params?.media_hash)];
      if (!m) throw new Error('RPC Error -32004: Media not found');
      return { media_hash: params?.media_hash, size_bytes: 3, ...m };
    });
    return { rpc: { call } as unknown as MediaRpc, call };
  };

  it('the media store fetches a hash once per database, and refuses types outside the allow-list', async () => {
    const idb = new IDBFactory();
    const { rpc, call } = nodeWith({ a: { media_type: 'image/png', data: 'AAAA' }, b: { media_type: 'text/html', data: 'PGI+' } });
    const first = createMediaCache({ indexedDB: idb });
    expect(await fetchMediaUrl('a', { rpc, connected: true, cache: first })).toBe('data:image/png;base64,AAAA');
    // Another page (or shell process) on the same database.
    const second = createMediaCache({ indexedDB: idb });
    expect(await fetchMediaUrl('a', { rpc, connected: true, cache: second })).toBe('data:image/png;base64,AAAA');
    expect(call).toHaveBeenCalledTimes(1);
    expect(await fetchMediaUrl('b', { rpc, connected: true, cache: second })).toBeNull();
    expect(await second.getMediaFromCache('b')).toBeNull();
  });

  it('with the database unavailable or damaged, images still show, fetched every time', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const broken = { open: () => { throw new Error('no database'); } } as unknown as IDBFactory;
    const { rpc, call } = nodeWith({ a: { media_type: 'image/gif', data: 'R0lG' } });
    const cache = createMediaCache({ indexedDB: broken });
    expect(await fetchMediaUrl('a', { rpc, connected: true, cache })).toBe('data:image/gif;base64,R0lG');
    expect(await fetchMediaUrl('a', { rpc, connected: true, cache })).toBe('data:image/gif;base64,R0lG');
    expect(call).toHaveBeenCalledTimes(2);

    // A record of another shape under the hash is a miss and is replaced.
    const idb = new IDBFactory();
    const good = createMediaCache({ indexedDB: idb });
    await good.setMediaInCache('a', 'AAAA', 'image/svg+xml');
    expect(await fetchMediaUrl('a', { rpc, connected: true, cache: good })).toBe('data:image/gif;base64,R0lG');
  });
});

describe('uploads refused before sending', () => {
  const file = (size: number, type: string) => new File([new Uint8Array(size)], 'x', { type });
  it.each([
    ['forum', MAX_MEDIA_BYTES, 'image/png', null],
    ['forum', MAX_MEDIA_BYTES + 1, 'image/png', 'Image exceeds 1MB limit (1.00MB)'],
    ['forum', 10, 'image/svg+xml', 'Invalid file type. Supported: JPEG, PNG, GIF, WebP'],
    ['feed', 10, '', 'Unsupported image type "unknown". Use JPEG, PNG, GIF, or WebP.'],
    ['feed', 10, 'text/html', 'Unsupported image type "text/html". Use JPEG, PNG, GIF, or WebP.'],
  ] as const)('%s: %d bytes of %s', async (client, size, type, refusal) => {
    const call = vi.fn(async () => ({ media_hash: 'ab', size_bytes: size, success: true }));
    const { result } = renderHook(() => useMediaUpload({ rpc: { call } as unknown as MediaRpc, connected: true }), { wrapper: profileWrapper(client) });
    let response;
    await act(async () => {
      response = await result.current.uploadImage(file(size, type));
    });
    expect((response as unknown as { error?: string }).error ?? null).toBe(refusal);
    expect(call).toHaveBeenCalledTimes(refusal ? 0 : 1);
    if (size > MAX_MEDIA_BYTES) expect(response).toMatchObject({ needsCompression: true, originalSize: size });
  });

  it('the encrypted upload asks for compression above the cap too', async () => {
    const call = vi.fn();
    const { result } = renderHook(() => useMediaUpload({ rpc: { call } as unknown as MediaRpc, connected: true }), { wrapper: profileWrapper('forum') });
    let response;
    await act(async () => {
      response = await result.current.uploadEncryptedImage(file(MAX_MEDIA_BYTES + 1, 'image/jpeg'), 'pass');
    });
    expect(response).toMatchObject({ needsCompression: true });
    expect(call).not.toHaveBeenCalled();
  });
});

describe('ImageGallery', () => {
  const refs = Array.from({ length: 5 }, (_, i) => ({ mediaHash: `h${i}`, mediaType: i === 4 ? 'encrypted:image/png' : 'image/png', sizeBytes: 3 }));

  it('shows three thumbnails and "+2", which opens the lightbox on the fourth image', async () => {
    const getMediaUrl = vi.fn(async (r: { mediaHash: string; mediaType: string }) => (r.mediaType === 'image/png' ? 'data:image/png;base64,AAAA' : null));
    render(<ImageGallery mediaRefs={refs} thumbnailMode getMediaUrl={getMediaUrl} />);
    await until(() => screen.queryAllByRole('img', { name: /^Attachment/ }).length === 3);
    fireEvent.click(screen.getByRole('button', { name: '+2' }));
    expect(screen.getByRole('dialog', { name: 'Image viewer' })).toBeTruthy();
    expect(screen.getByText('4 / 5')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Next image' }));
    expect(screen.getByTitle('Encrypted image')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Next image' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    [0, 300, 3, 0],
    [310, 300, 3, 1],
    [5000, 300, 3, 2],
    [100, 0, 3, 0],
  ])('activeIndexFromScroll(%d, %d, %d) = %d', (offset, width, count, index) => {
    expect(activeIndexFromScroll(offset, width, count)).toBe(index);
  });
});
