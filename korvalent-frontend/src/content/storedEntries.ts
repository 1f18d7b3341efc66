// Small values kept across page loads in local storage, each under "sc:"
// and its key as {data, timestamp, ttl?} (milliseconds): the space lists
// that show before the node answers. The shell mirrors "sc:" keys between
// the clients of one node. An entry past its lifetime is removed when read;
// a store that fails (absent, full, a damaged entry) is a miss, never a
// failed view.

export const STORAGE_CACHE_PREFIX = 'sc:';

export interface StoredEntriesOptions {
  storage?: Storage | null;
  now?: () => number;
}

export interface StoredEntries {
  get<T>(key: string): T | null;
  /** Without `ttl` the entry never expires. */
  set<T>(key: string, data: T, ttl?: number): void;
}

export function createStoredEntries(options: StoredEntriesOptions = {}): StoredEntries {
  const storage = options.storage === undefined ? globalThis.localStorage ?? null : options.storage;
  const now = options.now ?? Date.now;
  return {
    get<T>(key: string): T | null {
      if (!storage) return null;
      const full = STORAGE_CACHE_PREFIX + key;
      try {
        const raw = storage.getItem(full);
        if (raw === null) return null;
        const entry = JSON.parse(raw) as { data?: T; timestamp?: number; ttl?: number } | null;
        if (!entry || typeof entry !== 'object' || !('data' in entry)) return null;
        if (typeof entry.ttl === 'number' && now() - (entry.timestamp ?? 0) > entry.ttl) {
          storage.removeItem(full);
          return null;
        }
        return entry.data ?? null;
      } catch {
        return null;
      }
    },
    set(key, data, ttl) {
      if (!storage) return;
      try {
        const entry = ttl === undefined ? { data, timestamp: now() } : { data, timestamp: now(), ttl };
        storage.setItem(STORAGE_CACHE_PREFIX + key, JSON.stringify(entry));
      } catch (error) {
        console.error('[Cache] Failed to write storage cache:', error);
      }
    },
  };
}

let pageEntries: StoredEntries | null = null;

/** The page's stored entries, in its local storage. */
export function getStoredEntries(): StoredEntries {
  return (pageEntries ??= createStoredEntries());
}
