import { type RawInvoke, type ShellCommands, typedInvoke } from '@korvalent/webframe-bridge';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { type StorageMirror, startStorageMirror } from './storageMirror';

// The shell's shared store as its commands answer: revisions per write,
// removals kept as rows without value, an unchanged write changing nothing.
class FakeStore {
  revision = 0;
  rows = new Map<string, { value: string | null; revision: number }>();
  failWrites = false;
  failReads = false;

  set(key: string, value: string | null): number {
    const row = this.rows.get(key);
    if (!row || row.value !== value) this.rows.set(key, { value, revision: ++this.revision });
    return this.revision;
  }

  raw: RawInvoke = async (name, args) => {
    if (name === 'shared_storage_read') {
      if (this.failReads) throw 'database is locked';
      const changes: Record<string, string | null> = {};
      for (const [key, row] of this.rows) if (row.revision > Number(args.since)) changes[key] = row.value;
      return { revision: this.revision, changes };
    }
    if (name === 'shared_storage_write') {
      if (this.failWrites) throw 'disk full';
      return { revision: this.set(String(args.key), args.value as string | null) };
    }
    throw `Command ${name} not found`;
  };
  invoke = typedInvoke<ShellCommands>(this.raw);

  value(key: string): string | null | undefined {
    return this.rows.get(key)?.value;
  }
}

class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  key(i: number) {
    return [...this.items.keys()][i] ?? null;
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, String(value));
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  clear() {
    this.items.clear();
  }
}

// One running shell: its page window, its own local storage, the client
// frame that writes there (each write seen by the page as a storage event).
class Shell {
  readonly window = new EventTarget() as unknown as Window;
  readonly storage = new MemoryStorage();
  mirror: StorageMirror | null = null;

  start(store: FakeStore, warn = vi.fn()): Promise<void> {
    this.mirror = startStorageMirror({ window: this.window, storage: this.storage, invoke: store.invoke, console: { warn } });
    return this.mirror.ready;
  }

  clientSets(key: string, value: string | null): void {
    if (value === null) this.storage.removeItem(key);
    else this.storage.setItem(key, value);
    this.storageEvent(key, value);
  }

  storageEvent(key: string | null, newValue: string | null): void {
    this.window.dispatchEvent(Object.assign(new Event('storage'), { key, newValue, storageArea: this.storage }));
  }
}

let shells: Shell[] = [];
const shell = () => {
  const s = new Shell();
  shells.push(s);
  return s;
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  for (const s of shells) s.mirror?.stop();
  shells = [];
  vi.useRealTimers();
});

describe('storage mirror', () => {
  it('copies the store in before the client loads and uploads what only this shell has', async () => {
    const store = new FakeStore();
    store.set('korvalent-identity', '{"seed":"s"}');
    store.set('korvalent-blocklist', '[]');
    store.set('korvalent-blocklist', null); // removed by another shell
    const s = shell();
    s.storage.setItem('korvalent-blocklist', '["stale"]');
    s.storage.setItem('sc:spaces', '{"data":1}');
    s.storage.setItem('chat-channel-last-read', '{}');

    await s.start(store);
    expect(s.storage.getItem('korvalent-identity')).toBe('{"seed":"s"}');
    expect(s.storage.getItem('korvalent-blocklist')).toBeNull();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.value('sc:spaces')).toBe('{"data":1}');
    // A client's own key stays its own.
    expect(store.value('chat-channel-last-read')).toBeUndefined();
  });

  it('carries changes between two running shells within a second, removals and clears too', async () => {
    const store = new FakeStore();
    const [a, b] = [shell(), shell()];
    await a.start(store);
    await b.start(store);

    a.clientSets('korvalent-identity', 'from a');
    a.clientSets('sc:spaces_v2', 'cache');
    a.clientSets('feed_prefs_x', 'not shared');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(b.storage.getItem('korvalent-identity')).toBe('from a');
    expect(b.storage.getItem('sc:spaces_v2')).toBe('cache');
    expect(b.storage.getItem('feed_prefs_x')).toBeNull();

    b.clientSets('korvalent-identity', null);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(a.storage.getItem('korvalent-identity')).toBeNull();

    b.storage.clear();
    b.storageEvent(null, null);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(store.value('sc:spaces_v2')).toBeNull();
    expect(a.storage.getItem('sc:spaces_v2')).toBeNull();
  });

  it('loses no write when both shells change one key at once', async () => {
    const store = new FakeStore();
    const [a, b] = [shell(), shell()];
    await a.start(store);
    await b.start(store);

    // b's write is slow to land: a's value reaches b's pull meanwhile and
    // must not replace b's newer local value.
    let landB: (() => void) | null = null;
    const slow = store.raw;
    (b.mirror as StorageMirror).stop();
    b.mirror = startStorageMirror({
      window: b.window,
      storage: b.storage,
      invoke: typedInvoke<ShellCommands>(async (name, args) => {
        if (name === 'shared_storage_write' && !landB) await new Promise<void>((r) => (landB = r));
        return slow(name, args);
      }),
      console: { warn: vi.fn() },
    });
    await b.mirror.ready;
    b.clientSets('korvalent-blocklist', 'b');
    a.clientSets('korvalent-blocklist', 'a');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(b.storage.getItem('korvalent-blocklist')).toBe('b');
    landB!();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(store.value('korvalent-blocklist')).toBe('b');
    expect(a.storage.getItem('korvalent-blocklist')).toBe('b');

    // The event's value counts, even when a pull already replaced the item.
    b.storage.setItem('korvalent-blocklist', 'pulled');
    b.storageEvent('korvalent-blocklist', 'b2');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(store.value('korvalent-blocklist')).toBe('b2');
    expect(b.storage.getItem('korvalent-blocklist')).toBe('b2');
  });

  it('retries failed writes and reads, and starts over with a store set up anew', async () => {
    const store = new FakeStore();
    const warn = vi.fn();
    const s = shell();
    await s.start(store, warn);

    store.failWrites = true;
    s.clientSets('korvalent-identity', 'kept');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(warn).toHaveBeenCalledWith('[framelet] shared storage write failed:', 'disk full');
    store.failWrites = false;
    await vi.advanceTimersByTimeAsync(500);
    expect(store.value('korvalent-identity')).toBe('kept');

    store.failReads = true;
    await vi.advanceTimersByTimeAsync(500);
    expect(warn).toHaveBeenCalledWith('[framelet] shared storage read failed:', 'database is locked');
    store.failReads = false;
    store.set('korvalent-blocklist', 'x');
    store.set('korvalent-blocklist', 'y');
    await vi.advanceTimersByTimeAsync(500);

    // The store file was damaged and replaced: its revisions start again.
    const fresh = new FakeStore();
    fresh.set('sc:spaces', 'other');
    Object.assign(store, { revision: fresh.revision, rows: fresh.rows });
    await vi.advanceTimersByTimeAsync(1_500);
    expect(s.storage.getItem('sc:spaces')).toBe('other');
    expect(store.value('korvalent-identity')).toBe('kept');
    expect(store.value('korvalent-blocklist')).toBe('y');
    // Values never reach the log.
    expect(JSON.stringify(warn.mock.calls)).not.toContain('kept');
  });
});
