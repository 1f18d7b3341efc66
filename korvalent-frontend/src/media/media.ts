// Image attachments: the node's media calls and records, the type and size
// rules, the image address shown, and the compression toward the upload cap.
import type { NodeCall } from '../rpc/nodeMethods';
import { bytesToBase64 } from '../encryption/encryption';
import type { GetMediaResult, UploadMediaResult } from '../types/node';

export const MAX_MEDIA_BYTES = 1_048_576;
export const COMPRESSION_TARGET_BYTES = 716_800;
export const ENCRYPTED_MEDIA_PREFIX = 'encrypted:';

/** The only types ever uploaded or shown. */
export const IMAGE_TYPES = ['image/jpeg', 'image/png', 'image/gif', 'image/webp'] as const;
export type ImageType = (typeof IMAGE_TYPES)[number];

export function isImageType(type: unknown): type is ImageType {
  return typeof type === 'string' && (IMAGE_TYPES as readonly string[]).includes(type);
}

/** An attachment as the views hold it. */
export interface MediaRefView {
  mediaHash: string;
  mediaType: string;
  sizeBytes: number;
  /** A ready image address. */
  url?: string;
}

export interface MediaRpc {
  call: NodeCall;
}

export function uploadMedia(rpc: MediaRpc, data: string, mediaType: string, spaceId?: string): Promise<UploadMediaResult> {
  const params: Record<string, unknown> = { data, media_type: mediaType };
  if (spaceId) params.space_id = spaceId;
  return rpc.call('upload_media', params);
}

export function getMedia(rpc: MediaRpc, mediaHash: string): Promise<GetMediaResult> {
  return rpc.call('get_media', { media_hash: mediaHash });
}

const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

/**
 * The image address for stored or fetched data, or null. The type must be
 * one of the four image types (after "encrypted:" for encrypted media, whose
 * decrypted bytes are passed here with the inner type) and the data plain
 * base64, so that neither the node nor an uploader can make the page show
 * anything but an image in an <img>.
 */
export function mediaDataUrl(mediaType: unknown, base64: unknown): string | null {
  if (!isImageType(mediaType) || typeof base64 !== 'string' || base64.length === 0 || base64.length % 4 !== 0) return null;
  if (!BASE64.test(base64)) return null;
  return `data:${mediaType};base64,${base64}`;
}

export function plainTypeOf(mediaType: string): string {
  return mediaType.startsWith(ENCRYPTED_MEDIA_PREFIX) ? mediaType.slice(ENCRYPTED_MEDIA_PREFIX.length) : mediaType;
}

export function isEncryptedMedia(mediaType: string): boolean {
  return mediaType.startsWith(ENCRYPTED_MEDIA_PREFIX);
}

export async function fileToBase64(file: Blob): Promise<string> {
  return bytesToBase64(new Uint8Array(await file.arrayBuffer()));
}

export function oversizeText(size: number): string {
  return `Image exceeds 1MB limit (${(size / MAX_MEDIA_BYTES).toFixed(2)}MB)`;
}

/** One encode of the compression: the size to draw at and the JPEG quality. */
export interface CompressionStep {
  width: number;
  height: number;
  quality: number;
}

/**
 * 'quality-then-size': the quality lowered first, then the sides;
 * 'capped-side': the longer side capped at 2,048, then the quality lowered,
 * and the file keeps its name.
 */
export type CompressionStyle = 'quality-then-size' | 'capped-side';

/** How a client checks, compresses, uploads and keeps images (its profile's `media`). */
export interface MediaClientOptions {
  compression: CompressionStyle;
  /** Media fetched are kept in the media store. */
  storeMedia: boolean;
  typeError: (type: string) => string;
  compressFailure: string;
  /** Uploads carry the space they are meant for. */
  sendsSpaceId: boolean;
  /** A refused upload answers with the node's flag alone (else it fails with "Upload failed"). */
  passesRefusalThrough: boolean;
  /** A file that cannot be read fails with this text (null: the error's own message). */
  readFailure: string | null;
  uploadFailure: string;
}


/**
 * The encodes tried, in order, while each result is over the target.
 * 'quality-then-size': from the image's size at 0.85, 0.1 lower per try while
 * above 0.5, then 80 % of the sides at 0.8 again; ten tries, then a last
 * encode at 0.5. 'capped-side': the longer side at most 2,048, then 0.85 down
 * by 0.1 until 0.1 or less.
 * The qualities are exact decimal steps (0.85, 0.75, ...), never drifting sums.
 */
export function* compressionSteps(width: number, height: number, style: CompressionStyle): Generator<CompressionStep> {
  if (style === 'capped-side') {
    const scale = Math.min(1, 2048 / Math.max(width, height, 1));
    const w = Math.round(width * scale);
    const h = Math.round(height * scale);
    for (let tenths = 85; ; tenths -= 10) {
      yield { width: w, height: h, quality: tenths / 100 };
      if (tenths <= 10) return;
    }
  }
  let w = width;
  let h = height;
  let hundredths = 85;
  for (let tries = 0; tries < 10; tries += 1) {
    yield { width: w, height: h, quality: hundredths / 100 };
    if (hundredths > 50) {
      hundredths -= 10;
    } else {
      w = Math.round(w * 0.8);
      h = Math.round(h * 0.8);
      hundredths = 80;
    }
  }
  yield { width: w, height: h, quality: 0.5 };
}

/** Draws and encodes: the browser's canvas by default. */
export interface ImageEncoder {
  load(file: Blob): Promise<{ width: number; height: number; source: CanvasImageSource }>;
  encode(source: CanvasImageSource, step: CompressionStep): Promise<Blob | null>;
}

export const canvasEncoder: ImageEncoder = {
  async load(file) {
    const url = URL.createObjectURL(file);
    try {
      const image = new Image();
      await new Promise<void>((resolve, reject) => {
        image.onload = () => resolve();
        image.onerror = () => reject(new Error('Failed to load image'));
        image.src = url;
      });
      await image.decode().catch(() => undefined);
      return { width: image.naturalWidth, height: image.naturalHeight, source: image };
    } finally {
      // The decoded image stays usable after its address is released.
      setTimeout(() => URL.revokeObjectURL(url), 0);
    }
  },
  async encode(source, step) {
    const canvas = document.createElement('canvas');
    canvas.width = step.width;
    canvas.height = step.height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('Failed to get canvas context');
    context.drawImage(source, 0, 0, step.width, step.height);
    return new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', step.quality));
  },
};

function jpegName(name: string): string {
  const dot = name.lastIndexOf('.');
  return `${dot > 0 ? name.slice(0, dot) : name}.jpg`;
}

/** Compresses toward `targetBytes`; the result is always a JPEG file. */
export async function compressImage(
  file: File,
  targetBytes: number = COMPRESSION_TARGET_BYTES,
  { style = 'quality-then-size', encoder = canvasEncoder }: { style?: CompressionStyle; encoder?: ImageEncoder } = {},
): Promise<File> {
  let loaded;
  try {
    loaded = await encoder.load(file);
  } catch (e) {
    throw e instanceof Error && e.message === 'Failed to get canvas context' ? e : new Error('Failed to load image');
  }
  let last: Blob | null = null;
  for (const step of compressionSteps(loaded.width, loaded.height, style)) {
    last = await encoder.encode(loaded.source, step);
    if (!last) throw new Error('Failed to compress image');
    if (last.size <= targetBytes) break;
  }
  if (!last) throw new Error('Failed to compress image');
  const name = style === 'capped-side' ? file.name : jpegName(file.name);
  return new File([last], name, { type: 'image/jpeg' });
}
