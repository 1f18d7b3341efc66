// Uploading images and turning media hashes into image addresses. The
// transport given is the client's node connection, which signs requests or
// carries the node credential, as upload_media requires.
import { useCallback, useRef, useState } from 'react';

import { base64ToBytes, decryptMedia, encryptMedia, bytesToBase64 } from '../encryption/encryption';
import {
  COMPRESSION_TARGET_BYTES,
  ENCRYPTED_MEDIA_PREFIX,
  type MediaClientOptions,
  compressImage,
  fileToBase64,
  getMedia,
  isImageType,
  MAX_MEDIA_BYTES,
  mediaDataUrl,
  type MediaRpc,
  oversizeText,
  plainTypeOf,
  uploadMedia,
} from '../media/media';
import { getDecryptedMedia, getMediaCache, type MediaCache, setDecryptedMedia } from '../media/mediaCache';
import { errorMessage } from '../rpc/rpcErrors';
import { useClientProfile } from '../client/profile';

export interface MediaUploadResponse {
  success: boolean;
  result: { mediaHash: string; mediaType: string; sizeBytes: number } | null;
  needsCompression?: boolean;
  originalSize?: number;
  error?: string;
  /** The compressed JPEG that went up (compressing uploads), so that it can be sealed again later. */
  compressed?: File;
}

/** The refusal of a file that is no supported image. */
export const COMMON_TYPE_ERROR = (): string => 'Invalid file type. Supported: JPEG, PNG, GIF, WebP';

/** The uploads of a client that keeps no options of its own. */
export const DEFAULT_MEDIA_OPTIONS: Readonly<MediaClientOptions> = {
  compression: 'quality-then-size',
  storeMedia: true,
  typeError: COMMON_TYPE_ERROR,
  compressFailure: 'Compression failed',
  sendsSpaceId: false,
  passesRefusalThrough: false,
  readFailure: null,
  uploadFailure: 'Upload failed',
};

export interface UseMediaUploadOptions {
  rpc: MediaRpc | null;
  connected: boolean;
  cache?: MediaCache;
}

const failed = (error: string, extra: Partial<MediaUploadResponse> = {}): MediaUploadResponse => ({
  success: false,
  result: null,
  error,
  ...extra,
});


/** Uploads and media reads as the client's profile has them (its `media`). */
export function useMediaUpload({ rpc, connected, cache = getMediaCache() }: UseMediaUploadOptions) {
  const options = useClientProfile().media;
  const [uploading, setUploading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const busy = useRef(0);

  const run = useCallback(async (work: () => Promise<MediaUploadResponse>): Promise<MediaUploadResponse> => {
    busy.current += 1;
    setUploading(true);
    setError(null);
    try {
      const response = await work();
      if (response.error) setError(response.error);
      return response;
    } finally {
      busy.current -= 1;
      if (busy.current === 0) setUploading(false);
    }
  }, []);

  // Rules shared by every upload; null when the file may go.
  const refuse = useCallback(
    (file: File): MediaUploadResponse | null => {
      if (!rpc || !connected) return failed('Not connected to node');
      if (!isImageType(file.type)) return failed(options.typeError(file.type));
      if (file.size > MAX_MEDIA_BYTES) return failed(oversizeText(file.size), { needsCompression: true, originalSize: file.size });
      return null;
    },
    [rpc, connected, options],
  );

  const send = useCallback(
    async (data: string, type: string, spaceId?: string): Promise<MediaUploadResponse> => {
      const r = await uploadMedia(rpc!, data, type, options.sendsSpaceId ? spaceId : undefined);
      if (options.passesRefusalThrough) {
        return { success: r.success === true, result: { mediaHash: r.media_hash, mediaType: type, sizeBytes: r.size_bytes } };
      }
      if (r.success !== true) return failed('Upload failed');
      return { success: true, result: { mediaHash: r.media_hash, mediaType: type, sizeBytes: r.size_bytes } };
    },
    [rpc, options],
  );

  const uploadImage = useCallback(
    (file: File, spaceId?: string) =>
      run(async () => {
        const refused = refuse(file);
        if (refused) return refused;
        let data: string;
        try {
          data = await fileToBase64(file);
        } catch (e) {
          return failed(options.readFailure ?? errorMessage(e, 'Upload failed'));
        }
        try {
          return await send(data, file.type, spaceId);
        } catch (e) {
          return failed(errorMessage(e, options.uploadFailure));
        }
      }),
    [run, refuse, send, options],
  );

  const compressAndUpload = useCallback(
    (file: File, spaceId?: string) =>
      run(async () => {
        if (!rpc || !connected) return failed('Not connected to node');
        try {
          const jpeg = await compressImage(file, COMPRESSION_TARGET_BYTES, { style: options.compression });
          return { ...(await send(await fileToBase64(jpeg), 'image/jpeg', spaceId)), compressed: jpeg };
        } catch (e) {
          return failed(errorMessage(e, options.compressFailure));
        }
      }),
    [run, rpc, connected, options, send],
  );

  const uploadSealed = useCallback(
    async (file: Blob, type: string, sealer: MediaSealer): Promise<MediaUploadResponse> => {
      const sealed = await sealer(new Uint8Array(await file.arrayBuffer()));
      return send(bytesToBase64(sealed), ENCRYPTED_MEDIA_PREFIX + type);
    },
    [send],
  );

  /** The bytes sealed by `sealer` (a passphrase's, a space key's) before they leave the page. */
  const uploadSealedImage = useCallback(
    (file: File, sealer: MediaSealer) =>
      run(async () => {
        const refused = refuse(file);
        if (refused) return refused;
        try {
          return await uploadSealed(file, file.type, sealer);
        } catch (e) {
          return failed(errorMessage(e, 'Upload failed'));
        }
      }),
    [run, refuse, uploadSealed],
  );

  const compressAndUploadSealed = useCallback(
    (file: File, sealer: MediaSealer) =>
      run(async () => {
        if (!rpc || !connected) return failed('Not connected to node');
        try {
          const jpeg = await compressImage(file, COMPRESSION_TARGET_BYTES, { style: options.compression });
          return { ...(await uploadSealed(jpeg, 'image/jpeg', sealer)), compressed: jpeg };
        } catch (e) {
          return failed(errorMessage(e, options.compressFailure));
        }
      }),
    [run, rpc, connected, options, uploadSealed],
  );

  /** Forum: the bytes sealed with the post's passphrase. */
  const uploadEncryptedImage = useCallback(
    (file: File, passphrase: string) => uploadSealedImage(file, (bytes) => encryptMedia(bytes, passphrase)),
    [uploadSealedImage],
  );
  const compressAndUploadEncrypted = useCallback(
    (file: File, passphrase: string) => compressAndUploadSealed(file, (bytes) => encryptMedia(bytes, passphrase)),
    [compressAndUploadSealed],
  );

  const getMediaUrl = useCallback(
    (hash: string) => fetchMediaUrl(hash, { rpc, connected, cache: options.storeMedia ? cache : null }),
    [rpc, connected, cache, options],
  );

  return {
    uploadImage,
    compressAndUpload,
    uploadEncryptedImage,
    compressAndUploadEncrypted,
    uploadSealedImage,
    compressAndUploadSealed,
    getMediaUrl,
    uploading,
    error,
  };
}

/** Seals an image's bytes before upload. */
export type MediaSealer = (bytes: Uint8Array) => Promise<Uint8Array>;
/** Opens an encrypted image's bytes; null when it cannot. */
export type MediaOpener = (bytes: Uint8Array) => Promise<Uint8Array | null>;

export interface FetchMediaOptions {
  rpc: MediaRpc | null;
  connected: boolean;
  /** The media store; none in the chat (it fetches every time). */
  cache: MediaCache | null;
}

/** The image address of a plain image: from the store, else the node. Null for anything not an allowed image. */
export async function fetchMediaUrl(hash: string, { rpc, connected, cache }: FetchMediaOptions): Promise<string | null> {
  if (cache) {
    const stored = await cache.getMediaFromCache(hash);
    const url = stored ? mediaDataUrl(stored.mediaType, stored.data) : null;
    if (url) return url;
  }
  if (!rpc || !connected) return null;
  try {
    const media = await getMedia(rpc, hash);
    const url = mediaDataUrl(media.media_type, media.data);
    if (url && cache) await cache.setMediaInCache(hash, media.data, media.media_type);
    return url;
  } catch {
    return null;
  }
}

/** An encrypted image opened with the passphrase; null while locked. Kept in page memory only. */
export async function fetchDecryptedMediaUrl(
  hash: string,
  mediaType: string,
  passphrase: string | null | undefined,
  connection: Omit<FetchMediaOptions, 'cache'>,
): Promise<string | null> {
  if (!passphrase) return null;
  return fetchOpenedMediaUrl(hash, mediaType, (bytes) => decryptMedia(bytes, passphrase), connection);
}

/** An encrypted image opened by `opener` (a passphrase's, a space key's); null while locked. Kept in page memory only. */
export async function fetchOpenedMediaUrl(
  hash: string,
  mediaType: string,
  opener: MediaOpener,
  { rpc, connected }: Omit<FetchMediaOptions, 'cache'>,
): Promise<string | null> {
  if (!rpc || !connected) return null;
  const held = getDecryptedMedia(hash);
  if (held) return held;
  try {
    const media = await getMedia(rpc, hash);
    const opened = await opener(base64ToBytes(media.data));
    if (!opened) {
      console.warn('[ImageGallery] Decryption failed:', hash);
      return null;
    }
    const url = mediaDataUrl(plainTypeOf(mediaType), bytesToBase64(opened));
    if (url) setDecryptedMedia(hash, url);
    return url;
  } catch {
    return null;
  }
}
