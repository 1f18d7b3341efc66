// Remembered passphrases (forum): one per content id plus a default that is
// tried on every encrypted post. Both are secrets, so local storage holds
// them only sealed with AES-GCM under the protection key (which is never in
// storage beside them); plain values left by older builds are read once and
// rewritten sealed. One store per page, shared by all its views.
import { useEffect, useReducer } from 'react';

import type { ProtectionKeyProvider } from './protectionKey';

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

export class PassphraseStore {
  private entries: PassphraseEntry[] = [];
  private defaultPass: string | null = null;
  private readonly listeners = new Set<() => void>();
  private writes: Promise<void> = Promise.resolve();
  readonly ready: Promise<void>;

  constructor(private readonly options: PassphraseStoreOptions) {
    this.ready = this.load();
  }

  private get storage(): Storage {
    return this.options.storage ?? localStorage;
  }

  private async load(): Promise<void> {
    try {
      const key = await this.options.keyProvider();
      const rawList = this.storage.getItem(PASSPHRASES_KEY);
      const rawDefault = this.storage.getItem(DEFAULT_PASSPHRASE_KEY);
      let plainFound = false;
      if (rawList !== null) {
        plainFound ||= !rawList.startsWith(SEALED_PREFIX);
        this.entries = parseEntries(plainFound ? rawList : await openValue(key, PASSPHRASES_KEY, rawList));
      }
      if (rawDefault !== null) {
        const plain = !rawDefault.startsWith(SEALED_PREFIX);
        plainFound ||= plain;
        this.defaultPass = plain ? rawDefault : await openValue(key, DEFAULT_PASSPHRASE_KEY, rawDefault);
      }
      if (plainFound) await this.persist();
    } catch (error) {
      (this.options.logger ?? console).error('[PassphraseStore] Failed to load:', error instanceof Error ? error.message : 'error');
    }
    this.notify();
  }

  /** Writes the current state, sealed; writes run one after another so the last state wins. */
  private persist(): Promise<void> {
    const entries = JSON.stringify(this.entries);
    const fallback = this.defaultPass;
    this.writes = this.writes.then(async () => {
      try {
        const key = await this.options.keyProvider();
        const sealedList = await sealValue(key, PASSPHRASES_KEY, entries);
        const sealedDefault = fallback === null ? null : await sealValue(key, DEFAULT_PASSPHRASE_KEY, fallback);
        this.storage.setItem(PASSPHRASES_KEY, sealedList);
        if (sealedDefault === null) this.storage.removeItem(DEFAULT_PASSPHRASE_KEY);
        else this.storage.setItem(DEFAULT_PASSPHRASE_KEY, sealedDefault);
      } catch (error) {
        (this.options.logger ?? console).error('[PassphraseStore] Failed to save:', error instanceof Error ? error.message : 'error');
      }
    });
    return this.writes;
  }

  private change(): Promise<void> {
    this.notify();
    return this.persist();
  }

  private notify(): void {
    for (const l of [...this.listeners]) l();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  getPassphrase(contentId: string): string | null {
    return this.entries.find((e) => e.contentId === contentId)?.passphrase ?? this.defaultPass;
  }

  getPassphrasesToTry(contentId: string): string[] {
    const own = this.entries.find((e) => e.contentId === contentId)?.passphrase;
    const out = own !== undefined ? [own] : [];
    if (this.defaultPass !== null && this.defaultPass !== own) out.push(this.defaultPass);
    return out;
  }

  savePassphrase(contentId: string, passphrase: string): Promise<void> {
    this.entries = [...this.entries.filter((e) => e.contentId !== contentId), { contentId, passphrase, savedAt: Date.now() }];
    return this.change();
  }

  removePassphrase(contentId: string): Promise<void> {
    this.entries = this.entries.filter((e) => e.contentId !== contentId);
    return this.change();
  }

  hasPassphrase(contentId: string): boolean {
    return this.defaultPass !== null || this.entries.some((e) => e.contentId === contentId);
  }

  getStoredIds(): string[] {
    return this.entries.map((e) => e.contentId);
  }

  get defaultPassphrase(): string | null {
    return this.defaultPass;
  }

  hasDefaultPassphrase(): boolean {
    return this.defaultPass !== null;
  }

  setDefaultPassphrase(passphrase: string | null): Promise<void> {
    this.defaultPass = passphrase ? passphrase : null;
    return this.change();
  }

  async clearAll(): Promise<void> {
    this.entries = [];
    this.defaultPass = null;
    this.notify();
    await this.writes;
    this.storage.removeItem(PASSPHRASES_KEY);
    this.storage.removeItem(DEFAULT_PASSPHRASE_KEY);
  }
}

/** The page's store, re-rendering the caller on every change. */
export function usePassphraseStore(store: PassphraseStore): PassphraseStore {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  useEffect(() => store.subscribe(rerender), [store]);
  return store;
}
