// Remembered passphrases (forum): one per content id plus a default that is
// tried on every encrypted post. Both are secrets, so local storage holds
// them only sealed with AES-GCM under the protection key (which is never in
// storage beside them); plain values left by older builds are read once and
// rewritten sealed. One store per page, shared by all its views.
import { useCallback, useSyncExternalStore } from 'react';

import { defaultProtectionKeyProvider, type ProtectionKeyProvider } from './protectionKey';
import { errorMessage } from '../rpc/rpcErrors';

export const PASSPHRASES_KEY = 'korvalent-passphrases';
export const DEFAULT_PASSPHRASE_KEY = 'korvalent-default-passphrase';
const SEALED_PREFIX = 'sealed:v1:';

export interface PassphraseEntry {
  contentId: string;
  passphrase: string;
  savedAt: number;
}

export interface PassphraseStoreOptions {
  keyProvider: ProtectionKeyProvider;
  storage?: Storage;
  logger?: { error(...args: unknown[]): void };
}

const utf8 = new TextEncoder();
const b64 = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes));
const unb64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

async function sealValue(key: CryptoKey, name: string, plain: string): Promise<string> {
  const iv = crypto.getRandomValues(new Uint8Array(12));
  // The storage key is bound in, so a sealed value cannot be moved to another key.
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv, additionalData: utf8.encode(name) }, key, utf8.encode(plain));
  return `${SEALED_PREFIX}${b64(iv)}:${b64(new Uint8Array(sealed))}`;
}

async function openValue(key: CryptoKey, name: string, stored: string): Promise<string> {
  const [iv, sealed] = stored.slice(SEALED_PREFIX.length).split(':');
  const plain = await crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: unb64(iv ?? ''), additionalData: utf8.encode(name) },
    key,
    unb64(sealed ?? ''),
  );
  return new TextDecoder().decode(plain);
}

function parseEntries(text: string): PassphraseEntry[] {
  const value: unknown = JSON.parse(text);
  if (!Array.isArray(value)) throw new Error('not a list');
  return value.filter(
    (e): e is PassphraseEntry =>
      typeof e === 'object' && e !== null && typeof e.contentId === 'string' && typeof e.passphrase === 'string',
  );
}

/** One change by a view of the page, applied to the stored list when it is written. */
type Change =
  | { kind: 'save'; entry: PassphraseEntry }
  | { kind: 'remove'; contentId: string }
  | { kind: 'default'; passphrase: string | null };

interface Stored {
  entries: PassphraseEntry[];
  defaultPass: string | null;
}

function applyChanges(base: Stored, changes: readonly Change[]): Stored {
  let { entries, defaultPass } = base;
  for (const change of changes) {
    if (change.kind === 'save') {
      entries = [...entries.filter((e) => e.contentId !== change.entry.contentId), change.entry];
    } else if (change.kind === 'remove') {
      entries = entries.filter((e) => e.contentId !== change.contentId);
    } else {
      defaultPass = change.passphrase;
    }
  }
  return { entries, defaultPass };
}

/**
 * What the views see is the stored state as last read, with the changes not
 * yet written laid over it. A write re-reads the stored values, applies the
 * pending changes to them and writes the result, so a change made while the
 * store loads, after a failed load, or by another page never drops what is
 * stored. A stored value that cannot be read is left alone: the change then
 * stays in memory only.
 */
export class PassphraseStore {
  private base: Stored = { entries: [], defaultPass: null };
  private pending: Change[] = [];
  private view: Stored = this.base;
  private readonly listeners = new Set<() => void>();
  private writes: Promise<void> = Promise.resolve();
  /** Counts the writes that ended: a load that one overtook read older values. */
  private written = 0;
  private changes = 0;
  readonly ready: Promise<void>;

  constructor(private readonly options: PassphraseStoreOptions) {
    this.ready = this.load();
  }

  private get storage(): Storage {
    return this.options.storage ?? localStorage;
  }

  private log(what: string, error: unknown): void {
    (this.options.logger ?? console).error(what, errorMessage(error, 'error'));
  }

  /** The stored list and default, opened; throws when either cannot be read. */
  private async readStored(key: CryptoKey): Promise<Stored & { plainFound: boolean }> {
    const rawList = this.storage.getItem(PASSPHRASES_KEY);
    const rawDefault = this.storage.getItem(DEFAULT_PASSPHRASE_KEY);
    let plainFound = false;
    let entries: PassphraseEntry[] = [];
    let defaultPass: string | null = null;
    if (rawList !== null) {
      const plain = !rawList.startsWith(SEALED_PREFIX);
      plainFound ||= plain;
      entries = parseEntries(plain ? rawList : await openValue(key, PASSPHRASES_KEY, rawList));
    }
    if (rawDefault !== null) {
      const plain = !rawDefault.startsWith(SEALED_PREFIX);
      plainFound ||= plain;
      defaultPass = plain ? rawDefault : await openValue(key, DEFAULT_PASSPHRASE_KEY, rawDefault);
    }
    return { entries, defaultPass, plainFound };
  }

  private async load(): Promise<void> {
    try {
      const before = this.written;
      const key = await this.options.keyProvider();
      const stored = await this.readStored(key);
      // A write that ended meanwhile read the stored values again and set them.
      if (this.written === before) this.base = { entries: stored.entries, defaultPass: stored.defaultPass };
      this.refresh();
      // Values left plain by an older build are written back sealed.
      if (stored.plainFound) await this.persist();
    } catch (error) {
      this.log('[PassphraseStore] Failed to load:', error);
      this.refresh();
    }
  }

  private refresh(): void {
    this.view = applyChanges(this.base, this.pending);
    this.notify();
  }

  /** Writes run one after another; each applies every pending change to what is stored now. */
  private persist(): Promise<void> {
    this.writes = this.writes.then(async () => {
      const changes = [...this.pending];
      try {
        const key = await this.options.keyProvider();
        const stored = await this.readStored(key);
        const next = applyChanges(stored, changes);
        const sealedList = await sealValue(key, PASSPHRASES_KEY, JSON.stringify(next.entries));
        const sealedDefault = next.defaultPass === null ? null : await sealValue(key, DEFAULT_PASSPHRASE_KEY, next.defaultPass);
        this.storage.setItem(PASSPHRASES_KEY, sealedList);
        if (sealedDefault === null) this.storage.removeItem(DEFAULT_PASSPHRASE_KEY);
        else this.storage.setItem(DEFAULT_PASSPHRASE_KEY, sealedDefault);
        this.base = next;
        this.written += 1;
        this.pending.splice(0, changes.length);
        this.refresh();
      } catch (error) {
        this.log('[PassphraseStore] Failed to save:', error);
      }
    });
    return this.writes;
  }

  private change(change: Change): Promise<void> {
    this.pending.push(change);
    this.refresh();
    return this.persist();
  }

  private notify(): void {
    this.changes += 1;
    for (const l of [...this.listeners]) l();
  }

  /** Counts the changes of what the views see. */
  get version(): number {
    return this.changes;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  getPassphrase(contentId: string): string | null {
    return this.view.entries.find((e) => e.contentId === contentId)?.passphrase ?? this.view.defaultPass;
  }

  getPassphrasesToTry(contentId: string): string[] {
    const own = this.view.entries.find((e) => e.contentId === contentId)?.passphrase;
    const out = own !== undefined ? [own] : [];
    if (this.view.defaultPass !== null && this.view.defaultPass !== own) out.push(this.view.defaultPass);
    return out;
  }

  savePassphrase(contentId: string, passphrase: string): Promise<void> {
    return this.change({ kind: 'save', entry: { contentId, passphrase, savedAt: Date.now() } });
  }

  removePassphrase(contentId: string): Promise<void> {
    return this.change({ kind: 'remove', contentId });
  }

  hasPassphrase(contentId: string): boolean {
    return this.view.defaultPass !== null || this.view.entries.some((e) => e.contentId === contentId);
  }

  getStoredIds(): string[] {
    return this.view.entries.map((e) => e.contentId);
  }

  get defaultPassphrase(): string | null {
    return this.view.defaultPass;
  }

  hasDefaultPassphrase(): boolean {
    return this.view.defaultPass !== null;
  }

  setDefaultPassphrase(passphrase: string | null): Promise<void> {
    return this.change({ kind: 'default', passphrase: passphrase ? passphrase : null });
  }

  /** Forgets everything, stored or pending: the one change that does not read what is stored. */
  async clearAll(): Promise<void> {
    this.pending = [];
    this.base = { entries: [], defaultPass: null };
    this.refresh();
    await this.writes;
    this.storage.removeItem(PASSPHRASES_KEY);
    this.storage.removeItem(DEFAULT_PASSPHRASE_KEY);
  }
}

const PAGE_STORE = Symbol.for('korvalent.passphraseStore');

/** The page's one store under the page's protection key, made on first use. */
export function getPagePassphraseStore(): PassphraseStore {
  const holder = globalThis as unknown as Record<symbol, PassphraseStore | undefined>;
  let store = holder[PAGE_STORE];
  if (!store) {
    store = new PassphraseStore({ keyProvider: defaultProtectionKeyProvider() });
    holder[PAGE_STORE] = store;
  }
  return store;
}

/**
 * The page's store, re-rendering the caller on every change, a change made
 * between the caller's render and its subscription too (the store's first
 * load may end there).
 */
export function usePassphraseStore(store: PassphraseStore = getPagePassphraseStore()): PassphraseStore {
  const subscribe = useCallback((listener: () => void) => store.subscribe(listener), [store]);
  useSyncExternalStore(subscribe, () => store.version);
  return store;
}
