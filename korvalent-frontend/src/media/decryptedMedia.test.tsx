// @vitest-environment jsdom
// The page's decrypted images: object URLs bounded by bytes and count, each
// revoked (its blob released from the page's blob registry) once evicted,
// replaced or cleared and no longer shown.
import { resolveObjectURL } from 'node:buffer';

import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { ImageGallery } from '../components/ImageGallery';
import { NodeIdentityContext } from '../providers/contexts';
import { IdentityProvider } from '../providers/IdentityProvider';
import type { NodeIdentity } from '../providers/NodeIdentityProvider';
import { CLIENT_PROFILES } from '../testing/clientProfiles';
import { until } from '../testing/dom';
import { TestClientProfile } from '../testing/providers';
import type { MediaRefView } from './media';
import {
  clearDecryptedMediaCache,
  DECRYPTED_MEDIA_MAX_BYTES,
  DECRYPTED_MEDIA_MAX_ENTRIES,
  getDecryptedMedia,
  retainDecryptedMedia,
  setDecryptedMedia,
} from './mediaCache';

afterEach(() => {
  cleanup();
  clearDecryptedMediaCache();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const alive = (url: string) => resolveObjectURL(url) !== undefined;

/** Stores a decrypted image of `bytes` bytes under the hash, as the forum does; its URL. */
function keep(hash: string, bytes: number): string {
  const blob = new Blob([new Uint8Array(bytes)], { type: 'image/png' });
  const url = URL.createObjectURL(blob);
  setDecryptedMedia(hash, url, blob.size);
  return url;
}

const third = Math.floor(DECRYPTED_MEDIA_MAX_BYTES / 3);

describe('decrypted images', () => {
  it('are evicted least recently used first, by bytes and by count; what is evicted, replaced or cleared is revoked', () => {
    const [a, b, c] = ['a', 'b', 'c'].map((hash) => keep(hash, third));
    expect(getDecryptedMedia('a')).toBe(a);
    const d = keep('d', third);
    expect(getDecryptedMedia('b')).toBeUndefined();
    expect([a, b, c, d].map(alive)).toEqual([true, false, true, true]);

    const replacement = keep('a', 10);
    expect(getDecryptedMedia('a')).toBe(replacement);
    expect(alive(a)).toBe(false);

    clearDecryptedMediaCache();
    expect([replacement, c, d].some(alive)).toBe(false);
    expect(getDecryptedMedia('c')).toBeUndefined();

    const small = Array.from({ length: DECRYPTED_MEDIA_MAX_ENTRIES + 1 }, (_, i) => keep(`s${i}`, 1));
    expect(small.map(alive).indexOf(false)).toBe(0);
    expect(small.slice(1).every(alive)).toBe(true);
  });

  it('one held while shown outlives eviction, replacement and clearing, and is revoked when its last holder lets go', () => {
    const shown = keep('shown', third);
    const first = retainDecryptedMedia(shown)!;
    const second = retainDecryptedMedia(shown)!;
    // The held one is the least recently used, yet the next goes instead.
    for (const hash of ['p', 'q', 'r']) keep(hash, third);
    expect(getDecryptedMedia('shown')).toBe(shown);
    expect(getDecryptedMedia('p')).toBeUndefined();

    keep('shown', 10);
    expect(alive(shown)).toBe(true);
    first();
    first();
    expect(alive(shown)).toBe(true);
    second();
    expect(alive(shown)).toBe(false);
    expect(retainDecryptedMedia(shown)).toBeNull();

    // Held through a clear: gone from the store at once, revoked once let go.
    const kept = keep('kept', third);
    const release = retainDecryptedMedia(kept)!;
    clearDecryptedMediaCache();
    expect(getDecryptedMedia('kept')).toBeUndefined();
    expect(alive(kept)).toBe(true);
    release();
    expect(alive(kept)).toBe(false);

    // Addresses this store did not make are not held.
    expect(retainDecryptedMedia('data:image/png;base64,AAAA')).toBeNull();
    expect(retainDecryptedMedia(URL.createObjectURL(new Blob(['x'])))).toBeNull();
  });

  it('one larger than the whole budget is handed out but not kept: revoked after its turn unless held', async () => {
    vi.useFakeTimers();
    const [unheld, held] = ['unheld', 'held'].map((hash) => keep(hash, DECRYPTED_MEDIA_MAX_BYTES + 1));
    expect(getDecryptedMedia('unheld')).toBeUndefined();
    const release = retainDecryptedMedia(held)!;
    await vi.runAllTimersAsync();
    expect([unheld, held].map(alive)).toEqual([false, true]);
    release();
    expect(alive(held)).toBe(false);
  });
});

describe('the gallery and decrypted images', () => {
  const refs: MediaRefView[] = [{ mediaHash: 'g', mediaType: 'encrypted:image/png', sizeBytes: 10 }];
  const shownSrc = () => screen.queryByRole('img')?.getAttribute('src') ?? null;

  it('holds the image it shows: cleared under it, the image stays; unmounted, its URL is revoked', async () => {
    const url = keep('g', 10);
    const view = render(<ImageGallery mediaRefs={refs} getMediaUrl={async (ref) => getDecryptedMedia(ref.mediaHash) ?? null} />);
    await until(() => shownSrc() === url, 'the decrypted image');
    clearDecryptedMediaCache();
    expect(alive(url)).toBe(true);
    view.unmount();
    expect(alive(url)).toBe(false);
  });

  it.each([
    [1, 'shows the one asked for again'],
    [2, 'stays locked'],
  ])('an image revoked %d time(s) before it could be held %s', async (revocations) => {
    const urls: string[] = [];
    const getMediaUrl = async (ref: MediaRefView) => {
      const url = keep(ref.mediaHash, 10);
      urls.push(url);
      if (urls.length <= revocations) clearDecryptedMediaCache();
      return url;
    };
    render(<ImageGallery mediaRefs={refs} getMediaUrl={getMediaUrl} />);
    await until(() => urls.length === 2, 'the second request');
    if (revocations === 1) await until(() => shownSrc() === urls[1], 'the image asked for again');
    else await until(() => screen.queryByTitle('Encrypted image') !== null, 'the locked placeholder');
    expect(shownSrc() === null || alive(shownSrc()!)).toBe(true);
  });
});

describe('identity changes', () => {
  const node = (identity: NodeIdentity | null) => (
    <NodeIdentityContext.Provider value={{ identity, isLoading: false, error: null, sign: async () => null, refetch() {} }}>
      <TestClientProfile profile={CLIENT_PROFILES.forum}>
        <IdentityProvider />
      </TestClientProfile>
    </NodeIdentityContext.Provider>
  );
  const A = { publicKey: 'aa'.repeat(32), address: 'vx1a' };
  const B = { publicKey: 'bb'.repeat(32), address: 'vx1b' };

  it('let go of the images decrypted under the identity before: another identity, or none', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const view = render(node(null));
    const first = keep('a', 10);
    // The first identity to arrive changes nothing, nor does the same one again.
    view.rerender(node(A));
    view.rerender(node({ ...A }));
    expect(getDecryptedMedia('a')).toBe(first);
    view.rerender(node(B));
    expect(getDecryptedMedia('a')).toBeUndefined();
    expect(alive(first)).toBe(false);
    const second = keep('a', 10);
    view.rerender(node(null));
    expect(alive(second)).toBe(false);
  });
});
