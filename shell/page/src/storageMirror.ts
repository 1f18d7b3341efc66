// Mirrors the shared keys between this page's local storage (which the
// same-origin client frame uses) and the shell's shared store, which every
// running shell reads and writes:
// - before the client loads, the store's keys are copied in;
// - a change the client makes (a `storage` event here) is written back;
// - changes of other shells are pulled every `pollMs` and applied.
// A key with a local change not yet in the store is not overwritten by a
// pull: its write follows and comes back with a newer revision, so the store
// orders all writers and no write is lost.
import { type ShellInvoke } from '@korvalent/webframe-bridge';

import { isSharedKey } from './sharedKeys';

export const STORAGE_POLL_MS = 500;

export interface StorageMirrorOptions {
  window: Window;
  storage: Storage;
  invoke: ShellInvoke;
  isShared?: (key: string) => boolean;
  pollMs?: number;
  console?: Pick<Console, 'warn'>;
}

export interface StorageMirror {
  /** Settles once the first copy from the store was tried (whatever its outcome). */
  ready: Promise<void>;
  stop(): void;
}

interface ReadReply {
  revision: number;
  changes: Record<string, string | null>;
}

function readReply(value: unknown): ReadReply | null {
  if (!value || typeof value !== 'object') return null;
  const { revision, changes } = value as Record<string, unknown>;
  if (typeof revision !== 'number' || !changes || typeof changes !== 'object') return null;
  return { revision, changes: changes as Record<string, string | null> };
}

export function startStorageMirror(options: StorageMirrorOptions): StorageMirror {
  const { storage, invoke } = options;
  const isShared = options.isShared ?? isSharedKey;
  const log = options.console ?? console;

  let since = 0;
  // False until a read from revision 0 has succeeded (again after the store
  // was replaced): then local keys the store has never seen are uploaded.
  let synced = false;
  // Local changes not yet in the store, in the order they happened.
  const pending = new Map<string, string | null>();
  const inFlight = new Set<string>();
  const known = new Set<string>();
  let reading = false;
  let flushing = false;

  const localKeys = (): string[] => {
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key !== null && isShared(key)) keys.push(key);
    }
    return keys;
  };

  const flush = async (): Promise<void> => {
    if (flushing) return;
    flushing = true;
    try {
      for (const [key, value] of pending) {
        pending.delete(key);
        inFlight.add(key);
        try {
          await invoke('shared_storage_write', { key, value });
        } catch (e) {
          log.warn('[framelet] shared storage write failed:', e);
          // Retried on the next tick, unless a newer change replaced it.
          if (!pending.has(key)) pending.set(key, value);
          return;
        } finally {
          inFlight.delete(key);
        }
      }
    } finally {
      flushing = false;
    }
  };

  const apply = (key: string, value: string | null): void => {
    known.add(key);
    if (pending.has(key) || inFlight.has(key)) return;
    try {
      if (value === null) storage.removeItem(key);
      else if (storage.getItem(key) !== value) storage.setItem(key, value);
    } catch (e) {
      log.warn('[framelet] shared key not applied:', key, e);
    }
  };

  const pull = async (): Promise<void> => {
    if (reading) return;
    reading = true;
    try {
      const reply = readReply(await invoke('shared_storage_read', { since }));
      if (!reply) throw new Error('unreadable answer');
      if (reply.revision < since) {
        // A store that was set up anew counts from the start again.
        since = 0;
        synced = false;
        return;
      }
      for (const [key, value] of Object.entries(reply.changes)) {
        if (isShared(key)) apply(key, typeof value === 'string' ? value : null);
      }
      if (!synced) {
        for (const key of localKeys()) {
          known.add(key);
          if (!(key in reply.changes) && !pending.has(key)) pending.set(key, storage.getItem(key));
        }
        synced = true;
      }
      since = reply.revision;
    } catch (e) {
      log.warn('[framelet] shared storage read failed:', e);
    } finally {
      reading = false;
    }
  };

  const onStorage = (event: StorageEvent): void => {
    if (event.storageArea !== storage) return;
    if (event.key === null) {
      // The client cleared its storage: every shared key is gone.
      for (const key of known) pending.set(key, null);
    } else if (isShared(event.key)) {
      known.add(event.key);
      // The event's value, not the current one: a pull may have replaced it
      // in between, and this change must still reach the store.
      pending.delete(event.key);
      pending.set(event.key, event.newValue);
    } else {
      return;
    }
    void flush();
  };
  options.window.addEventListener('storage', onStorage);

  const ready = pull().then(() => void flush());
  const timer = setInterval(() => {
    void flush();
    void pull();
  }, options.pollMs ?? STORAGE_POLL_MS);

  return {
    ready,
    stop() {
      clearInterval(timer);
      options.window.removeEventListener('storage', onStorage);
    },
  };
}
