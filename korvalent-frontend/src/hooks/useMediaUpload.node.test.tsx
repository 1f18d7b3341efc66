// @vitest-environment jsdom
// Uploads and fetches of plain and passphrase-encrypted images against the
// real stand-in node, over the cookie credential the transport carries.
import { IDBFactory } from 'fake-indexeddb';
import { act, renderHook } from '@testing-library/react';
import { afterAll, beforeAll, expect, it } from 'vitest';

import { KorvalentRpc } from '../rpc/rpc';
import { createMediaCache } from '../media/mediaCache';
import { startQn, type RunningNode } from '../testing/qn';
import { fetchDecryptedMediaUrl, fetchMediaUrl, type MediaUploadResponse, useMediaUpload } from './useMediaUpload';
import { profileWrapper } from '../testing/clientProfiles';

let qn: RunningNode;
let rpc: KorvalentRpc;
beforeAll(async () => {
  qn = await startQn();
  rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
});
afterAll(() => qn?.stop());

// A 1x1 PNG.
const PNG = Uint8Array.from(
  atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='),
  (c) => c.charCodeAt(0),
);

async function upload(run: (h: ReturnType<typeof useMediaUpload>) => Promise<MediaUploadResponse>) {
  const { result } = renderHook(() => useMediaUpload({ rpc, connected: true }), { wrapper: profileWrapper('forum') });
  let response: MediaUploadResponse | undefined;
  await act(async () => {
    response = await run(result.current);
  });
  return response!;
}

it('a plain image goes up and comes back as the same image address, then from the store', async () => {
  const response = await upload((h) => h.uploadImage(new File([PNG], 'dot.png', { type: 'image/png' })));
  expect(response.error).toBeUndefined();
  expect(response.result).toMatchObject({ mediaType: 'image/png', sizeBytes: PNG.length });
  const cache = createMediaCache({ indexedDB: new IDBFactory() });
  const url = await fetchMediaUrl(response.result!.mediaHash, { rpc, connected: true, cache });
  expect(url).toBe(`data:image/png;base64,${btoa(String.fromCharCode(...PNG))}`);
  // Offline now: the stored copy still shows.
  expect(await fetchMediaUrl(response.result!.mediaHash, { rpc: null, connected: false, cache })).toBe(url);
});

it('an encrypted image is stored sealed and opens only with its passphrase', async () => {
  const response = await upload((h) => h.uploadEncryptedImage(new File([PNG], 'dot.png', { type: 'image/png' }), 'correct horse'));
  expect(response.result?.mediaType).toBe('encrypted:image/png');
  const hash = response.result!.mediaHash;
  const stored = await rpc.call('get_media', { media_hash: hash });
  expect(stored.media_type).toBe('encrypted:image/png');
  expect(stored.data).not.toBe(btoa(String.fromCharCode(...PNG)));
  // The plain path never shows a sealed object.
  expect(await fetchMediaUrl(hash, { rpc, connected: true, cache: null })).toBeNull();
  expect(await fetchDecryptedMediaUrl(hash, 'encrypted:image/png', 'wrong', { rpc, connected: true })).toBeNull();
  expect(await fetchDecryptedMediaUrl(hash, 'encrypted:image/png', 'correct horse', { rpc, connected: true })).toBe(
    `data:image/png;base64,${btoa(String.fromCharCode(...PNG))}`,
  );
});

it('a media hash the node does not hold leaves the placeholder', async () => {
  expect(await fetchMediaUrl('00'.repeat(32), { rpc, connected: true, cache: null })).toBeNull();
});
