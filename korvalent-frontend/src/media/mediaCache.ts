// The forum's and feed's media caches: fetched media in the "korvalent-cache"
// database and a bounded memory cache. A store that fails never fails a
// view: a failed read is a miss.
import { estimateBytes, SizedLru } from '../shared/sizedLru';

export const CACHE_DB_NAME = 'korvalent-cache';
export const CACHE_DB_VERSION = 1;
export const MEMORY_CACHE_MAX_SIZE = 500;
/**
 * The bytes the memory cache may hold, as estimated when stored. It only
 * spares a read of the media database, and five app windows may each hold
 * one: 32 MiB still keeps about eleven images at the 1 MiB upload limit
 * (some 2.8 MB each as UTF-16 data URLs), more than a page shows at once.
 */
export const MEMORY_CACHE_MAX_BYTES = 32 * 1024 * 1024;
/** What an entry costs besides its key and value (the record, the map's slot). */
export const MEMORY_ENTRY_OVERHEAD_BYTES = 64;
export const MEMORY_DEFAULT_TTL_MS = 60_000;

export interface CachedMedia {
  hash: string;
  data: string;
  mediaType: string;
  timestamp: number;
}

export interface MediaCacheOptions {
  indexedDB?: IDBFactory | null;
  now?: () => number;
}

export interface MediaCache {
  getMediaFromCache(hash: string): Promise<CachedMedia | null>;
  setMediaInCache(hash: string, data: string, mediaType: string): Promise<void>;
  getFromMemory<T>(key: string): T | null;
  setInMemory<T>(key: string, data: T, ttl?: number): void;
}

interface MemoryEntry {
  data: unknown;
  timestamp: number;
  ttl: number;
  lastAccess: number;
}

/** An entry's estimated bytes: its key (UTF-16), its value and the record around them. */
export function memoryEntryBytes(key: string, data: unknown): number {
  return key.length * 2 + estimateBytes(data) + MEMORY_ENTRY_OVERHEAD_BYTES;
}

export function createMediaCache(options: MediaCacheOptions = {}): MediaCache {
  const idb = options.indexedDB === undefined ? globalThis.indexedDB ?? null : options.indexedDB;
  const now = options.now ?? Date.now;
  const memory = new SizedLru<MemoryEntry>({ maxEntries: MEMORY_CACHE_MAX_SIZE, maxBytes: MEMORY_CACHE_MAX_BYTES });
  const expired = (entry: MemoryEntry, t: number) => t - entry.timestamp > entry.ttl;

  // One open per page; a failed open is not tried again.
  let db: Promise<IDBDatabase | null> | null = null;
  const open = (): Promise<IDBDatabase | null> => {
    db ??= new Promise<IDBDatabase | null>((resolve) => {
      if (!idb) return resolve(null);
      let request: IDBOpenDBRequest;
      try {
        request = idb.open(CACHE_DB_NAME, CACHE_DB_VERSION);
      } catch (error) {
        console.error('[Cache] IndexedDB error:', error);
        return resolve(null);
      }
      request.onupgradeneeded = () => {
        const d = request.result;
        if (!d.objectStoreNames.contains('media')) d.createObjectStore('media', { keyPath: 'hash' });
        if (!d.objectStoreNames.contains('content')) {
          d.createObjectStore('content', { keyPath: 'id' }).createIndex('timestamp', 'timestamp');
        }
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => {
        console.error('[Cache] IndexedDB error:', request.error);
        resolve(null);
      };
      request.onblocked = () => resolve(null);
    });
    return db;
  };

  const isCachedMedia = (value: unknown, hash: string): value is CachedMedia => {
    if (!value || typeof value !== 'object') return false;
    const v = value as Record<string, unknown>;
    return v.hash === hash && typeof v.data === 'string' && typeof v.mediaType === 'string';
  };

  return {
    async getMediaFromCache(hash) {
      const d = await open();
      if (!d) return null;
      try {
        const value = await new Promise<unknown>((resolve, reject) => {
          const request = d.transaction('media', 'readonly').objectStore('media').get(hash);
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(request.error);
        });
        // A damaged record is a miss; the fetch that follows replaces it.
        return isCachedMedia(value, hash) ? value : null;
      } catch (error) {
        console.error('[Cache] IndexedDB error:', error);
        return null;
      }
    },
    async setMediaInCache(hash, data, mediaType) {
      const d = await open();
      if (!d) return;
      try {
        await new Promise<void>((resolve, reject) => {
          const tx = d.transaction('media', 'readwrite');
          tx.objectStore('media').put({ hash, data, mediaType, timestamp: now() } satisfies CachedMedia);
          tx.oncomplete = () => resolve();
          tx.onerror = () => reject(tx.error);
          tx.onabort = () => reject(tx.error);
        });
      } catch (error) {
        console.error('[Cache] IndexedDB write error:', error);
      }
    },
    getFromMemory<T>(key: string): T | null {
      const entry = memory.get(key);
      if (!entry) return null;
      // The lifetime counts from storing, not from the last read.
      const t = now();
      if (expired(entry, t)) {
        memory.delete(key);
        return null;
      }
      entry.lastAccess = t;
      return entry.data as T;
    },
    setInMemory(key, data, ttl = MEMORY_DEFAULT_TTL_MS) {
      const t = now();
      const size = memoryEntryBytes(key, data);
      // Expired entries make room before any live one is evicted.
      if (memory.isFull(size)) memory.prune((k, entry) => k !== key && expired(entry, t));
      // One larger than the whole budget is not kept (nor the key's old value).
      memory.set(key, { data, timestamp: t, ttl, lastAccess: t }, size);
    },
  };
}

let pageCache: MediaCache | null = null;
/** The page's caches (one per page). */
export function getMediaCache(): MediaCache {
  pageCache ??= createMediaCache();
  return pageCache;
}

// Decrypted images: page memory only, never stored, bounded like the memory
// cache. The forum keeps data URLs, the display address its images use; an
// object URL kept here is revoked when let go. An image on screen holds its
// URL (retainDecryptedMedia): it is never let go under the view, only once
// its last holder releases it.

/**
 * The bytes of decrypted images kept besides those on screen. Opening one
 * again costs a node read and a passphrase derivation; 32 MiB keeps some
 * forty images at the compression target, a few screens of a space.
 */
export const DECRYPTED_MEDIA_MAX_BYTES = 32 * 1024 * 1024;
/** At most this many decrypted images are kept, however small. */
export const DECRYPTED_MEDIA_MAX_ENTRIES = 256;

interface DecryptedImage {
  url: string;
  users: number;
  /** Still found by its hash. */
  listed: boolean;
  revoked: boolean;
}

// Every URL handed out and not yet revoked, listed or not.
const liveImages = new Map<string, DecryptedImage>();

function revoke(image: DecryptedImage): void {
  if (image.revoked) return;
  image.revoked = true;
  liveImages.delete(image.url);
  if (image.url.startsWith('blob:') && typeof URL.revokeObjectURL === 'function') URL.revokeObjectURL(image.url);
}

const decrypted = new SizedLru<DecryptedImage>({
  maxEntries: DECRYPTED_MEDIA_MAX_ENTRIES,
  maxBytes: DECRYPTED_MEDIA_MAX_BYTES,
  isHeld: (image) => image.users > 0,
  onRemove: (_hash, image) => {
    image.listed = false;
    if (image.users === 0) revoke(image);
  },
});

export function getDecryptedMedia(hash: string): string | undefined {
  return decrypted.get(hash)?.url;
}

/**
 * Keeps a decrypted image's URL for its hash; `bytes` is its blob's size
 * (a data URL's own size when left out). The URL it replaces is revoked.
 */
export function setDecryptedMedia(hash: string, url: string, bytes: number = url.length * 2): void {
  if (decrypted.get(hash)?.url === url) return;
  const image: DecryptedImage = { url, users: 0, listed: true, revoked: false };
  liveImages.set(url, image);
  if (decrypted.set(hash, image, bytes)) return;
  // Too large to keep: it lives until its viewers let it go, or, when none
  // takes it, past the turn in which it was handed out.
  image.listed = false;
  setTimeout(() => {
    if (image.users === 0) revoke(image);
  }, 0);
}

/**
 * Holds a decrypted image's URL while it is shown: the returned function
 * lets it go (once). Null when the URL is not a live one of this store (it
 * was revoked since it was handed out, or was never one of its own).
 */
export function retainDecryptedMedia(url: string): (() => void) | null {
  const image = liveImages.get(url);
  if (!image) return null;
  image.users += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    image.users -= 1;
    if (image.users > 0) return;
    if (!image.listed) revoke(image);
    else decrypted.trim();
  };
}

/** Forgets every decrypted image; those on screen are revoked once let go. */
export function clearDecryptedMediaCache(): void {
  decrypted.clear();
}
