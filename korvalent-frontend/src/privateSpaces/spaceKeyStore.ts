// The browser-side store of private-space keys: one IndexedDB database per
// client, one record per space. Space keys are secrets, so the key (and the
// decrypted name beside it) is kept only sealed with AES-GCM under the
// protection key, bound to the database, the space and the field; records
// left in plain form by older builds are read and rewritten sealed. The
// store belongs to the client page, not to an account. Ids are kept in
// their hex form, so an "sp1" id and its hex spelling find one record.
// A rotated space keeps its superseded keys beside the current one (sealed
// the same way): what was written under them stays readable to members.
import { bytesToHex, readHexBytes, utf8Bytes } from '../shared/encoding';
import { bytesToBase64, base64ToBytes } from '../encryption/encryption';
import { defaultProtectionKeyProvider, type ProtectionKeyProvider } from '../encryption/protectionKey';
import { spaceIdKey } from '../ids/spaceIds';
import { errorMessage } from '../rpc/rpcErrors';

/** Where and under which names a client keeps its records (its profile's `spaceKeys`). */
export interface SpaceKeyStoreLayout {
  database: string;
  objectStore: string;
  idField: string;
  keyField: string;
  nameField: string;
  /** "Space" or "Channel", in the texts. */
  noun: 'Space' | 'Channel';
}


/** The spaces' layout, which a client with another database spreads and renames. */
export const DEFAULT_SPACE_KEY_LAYOUT: Readonly<SpaceKeyStoreLayout> = {
  database: 'korvalent-private-spaces',
  objectStore: 'space-keys',
  idField: 'spaceId',
  keyField: 'spaceKeyHex',
  nameField: 'spaceName',
  noun: 'Space',
};

/** One space's key as the store hands it out (the chat's hook renames the fields). */
export interface SpaceKeyEntry {
  /** 32 lower-case hex digits (or a local id as stored). */
  spaceId: string;
  spaceKey: Uint8Array;
  keyVersion: number;
  /** Milliseconds since the epoch, when the record was first stored. */
  joinedAt: number;
  /** The member who shared the key; the creator for one's own space. */
  invitedBy: string;
  spaceName?: string;
  /** The keys this one replaced, newest first: what was sealed before a rotation is opened with them. */
  previousKeys?: readonly SupersededKey[];
}

export interface SupersededKey {
  keyVersion: number;
  spaceKey: Uint8Array;
}

/** The field of a record that holds its superseded keys, sealed. */
const PREVIOUS_KEYS_FIELD = 'previousKeys';

export interface SpaceKeyStoreOptions {
  keyProvider?: ProtectionKeyProvider;
  indexedDB?: IDBFactory;
  logger?: { error(...args: unknown[]): void };
}

const SEALED_PREFIX = 'sealed:v1:';

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB request failed'));
  });
}

function done(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('IndexedDB transaction failed'));
    tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'));
  });
}

export function spaceKeyStoreMessages(noun: 'Space' | 'Channel') {
  const lower = noun.toLowerCase();
  return {
    notFound: `${noun} key not found`,
    loadFailed: `Failed to load ${lower} keys`,
    storeFailed: `Failed to store ${lower} key:`,
    updateFailed: `Failed to update ${lower} key:`,
    removeFailed: `Failed to remove ${lower} key:`,
  } as const;
}

export class SpaceKeyStore {
  private entries = new Map<string, SpaceKeyEntry>();
  private readonly listeners = new Set<() => void>();
  private loadRun: Promise<void> | null = null;
  private dbRun: Promise<IDBDatabase> | null = null;
  loading = true;
  error: string | null = null;
  /** Counts changes, so that a view can tell one state from the next. */
  revision = 0;
  readonly messages: ReturnType<typeof spaceKeyStoreMessages>;

  constructor(
    readonly layout: SpaceKeyStoreLayout,
    private readonly options: SpaceKeyStoreOptions = {},
  ) {
    this.messages = spaceKeyStoreMessages(layout.noun);
  }

  private get log() {
    return this.options.logger ?? console;
  }

  private keyProvider(): ProtectionKeyProvider {
    return this.options.keyProvider ?? defaultProtectionKeyProvider();
  }

  private open(): Promise<IDBDatabase> {
    if (!this.dbRun) {
      const factory = this.options.indexedDB ?? (typeof indexedDB === 'undefined' ? undefined : indexedDB);
      if (!factory) return Promise.reject(new Error('IndexedDB is not available'));
      const req = factory.open(this.layout.database, 1);
      req.onupgradeneeded = () => {
        const db = req.result;
        if (!db.objectStoreNames.contains(this.layout.objectStore)) {
          const store = db.createObjectStore(this.layout.objectStore, { keyPath: this.layout.idField });
          store.createIndex('joinedAt', 'joinedAt', { unique: false });
          store.createIndex('invitedBy', 'invitedBy', { unique: false });
        }
      };
      this.dbRun = request(req);
      this.dbRun.catch(() => (this.dbRun = null));
    }
    return this.dbRun;
  }

  private aad(spaceId: string, field: string): Uint8Array<ArrayBuffer> {
    return utf8Bytes(`${this.layout.database}/${spaceId}/${field}`);
  }

  private async seal(key: CryptoKey, spaceId: string, field: string, plain: string): Promise<string> {
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const sealed = await crypto.subtle.encrypt(
      { name: 'AES-GCM', iv, additionalData: this.aad(spaceId, field) },
      key,
      utf8Bytes(plain),
    );
    return `${SEALED_PREFIX}${bytesToBase64(iv)}:${bytesToBase64(new Uint8Array(sealed))}`;
  }

  private async unseal(key: CryptoKey, spaceId: string, field: string, stored: string): Promise<string> {
    const [iv, sealed] = stored.slice(SEALED_PREFIX.length).split(':');
    const plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: base64ToBytes(iv ?? ''), additionalData: this.aad(spaceId, field) },
      key,
      base64ToBytes(sealed ?? ''),
    );
    return new TextDecoder().decode(plain);
  }

  private async toRecord(entry: SpaceKeyEntry): Promise<Record<string, unknown>> {
    const { idField, keyField, nameField } = this.layout;
    const key = await this.keyProvider()();
    const record: Record<string, unknown> = {
      [idField]: entry.spaceId,
      [keyField]: await this.seal(key, entry.spaceId, keyField, bytesToHex(entry.spaceKey)),
      keyVersion: entry.keyVersion,
      joinedAt: entry.joinedAt,
      invitedBy: entry.invitedBy,
    };
    if (entry.spaceName !== undefined) record[nameField] = await this.seal(key, entry.spaceId, nameField, entry.spaceName);
    if (entry.previousKeys?.length) {
      const list = entry.previousKeys.map((k) => [k.keyVersion, bytesToHex(k.spaceKey)]);
      record[PREVIOUS_KEYS_FIELD] = await this.seal(key, entry.spaceId, PREVIOUS_KEYS_FIELD, JSON.stringify(list));
    }
    return record;
  }

  /** The entry of a stored record and whether it was found in plain form; null for one that is unusable. */
  private async fromRecord(key: CryptoKey, raw: Record<string, unknown>): Promise<{ entry: SpaceKeyEntry; plain: boolean } | null> {
    const { idField, keyField, nameField } = this.layout;
    const spaceId = raw[idField];
    const keyText = raw[keyField];
    if (typeof spaceId !== 'string' || typeof keyText !== 'string') return null;
    let plain = false;
    const open = async (field: string, value: string) => {
      if (value.startsWith(SEALED_PREFIX)) return this.unseal(key, spaceId, field, value);
      plain = true;
      return value;
    };
    const spaceKey = readHexBytes(await open(keyField, keyText), 32);
    if (!spaceKey) return null;
    const name = raw[nameField];
    const entry: SpaceKeyEntry = {
      spaceId,
      spaceKey,
      keyVersion: typeof raw.keyVersion === 'number' ? raw.keyVersion : 0,
      joinedAt: typeof raw.joinedAt === 'number' ? raw.joinedAt : 0,
      invitedBy: typeof raw.invitedBy === 'string' ? raw.invitedBy : '',
    };
    if (typeof name === 'string') entry.spaceName = await open(nameField, name);
    const previous = raw[PREVIOUS_KEYS_FIELD];
    if (typeof previous === 'string' && previous.startsWith(SEALED_PREFIX)) {
      const keys = readSuperseded(await this.unseal(key, spaceId, PREVIOUS_KEYS_FIELD, previous));
      if (keys.length > 0) entry.previousKeys = keys;
    }
    return { entry, plain };
  }

  /** Reads every record into memory once; later calls share the first run. */
  load(): Promise<void> {
    if (!this.loadRun) this.loadRun = this.readAll();
    return this.loadRun;
  }

  private async readAll(): Promise<void> {
    this.loading = true;
    this.notify();
    try {
      const db = await this.open();
      const raws = await request(db.transaction(this.layout.objectStore).objectStore(this.layout.objectStore).getAll());
      const key = await this.keyProvider()();
      const found = new Map<string, SpaceKeyEntry>();
      const plain: SpaceKeyEntry[] = [];
      for (const raw of raws as Record<string, unknown>[]) {
        try {
          const read = await this.fromRecord(key, raw);
          if (!read) continue;
          found.set(read.entry.spaceId, read.entry);
          if (read.plain) plain.push(read.entry);
        } catch {
          // A record sealed under another protection key (a reset keyring)
          // cannot be opened; it is skipped, not shown as a key.
          this.log.error(`[SpaceKeys] A stored ${this.layout.noun.toLowerCase()} key cannot be opened`);
        }
      }
      // Writes made while the records were read are newer than what was read.
      for (const [id, entry] of this.entries) found.set(id, entry);
      this.entries = found;
      for (const entry of plain) await this.writeRecord(entry);
      this.error = null;
    } catch (caught) {
      this.error = errorMessage(caught, this.messages.loadFailed);
      this.log.error(`[SpaceKeys] ${this.messages.loadFailed}:`, this.error);
      this.loadRun = null;
    } finally {
      this.loading = false;
      this.notify();
    }
  }

  private async writeRecord(entry: SpaceKeyEntry): Promise<void> {
    const record = await this.toRecord(entry);
    const db = await this.open();
    const tx = db.transaction(this.layout.objectStore, 'readwrite');
    tx.objectStore(this.layout.objectStore).put(record);
    await done(tx);
  }

  private async write(entry: SpaceKeyEntry, failure: string): Promise<void> {
    try {
      await this.writeRecord(entry);
    } catch (caught) {
      this.log.error(`[SpaceKeys] ${failure}`, errorMessage(caught, 'error'));
      throw caught;
    }
    this.entries.set(entry.spaceId, entry);
    this.notify();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private notify(): void {
    this.revision += 1;
    for (const l of [...this.listeners]) l();
  }

  get size(): number {
    return this.entries.size;
  }

  getInfo(spaceId: string): SpaceKeyEntry | null {
    return this.entries.get(spaceIdKey(spaceId)) ?? null;
  }

  getKey(spaceId: string): Uint8Array | null {
    return this.getInfo(spaceId)?.spaceKey ?? null;
  }

  /** The current key, then the superseded ones, newest first; empty when none is held. */
  getKeys(spaceId: string): Uint8Array[] {
    const entry = this.getInfo(spaceId);
    return entry ? [entry.spaceKey, ...(entry.previousKeys ?? []).map((k) => k.spaceKey)] : [];
  }

  has(spaceId: string): boolean {
    return this.entries.has(spaceIdKey(spaceId));
  }

  /** Most recently joined first. */
  list(): SpaceKeyEntry[] {
    return [...this.entries.values()].sort((a, b) => b.joinedAt - a.joinedAt);
  }

  /**
   * Stores a key, replacing any record of the space; the keys it held stay
   * as superseded ones, and its name unless one is given.
   */
  store(spaceId: string, spaceKey: Uint8Array, invitedBy: string, keyVersion = 0, spaceName?: string): Promise<void> {
    if (spaceKey.length !== 32) return Promise.reject(new Error(`${this.layout.noun} key must be 32 bytes`));
    const entry: SpaceKeyEntry = {
      spaceId: spaceIdKey(spaceId),
      spaceKey: spaceKey.slice(),
      keyVersion,
      joinedAt: Date.now(),
      invitedBy: invitedBy.toLowerCase(),
    };
    const existing = this.getInfo(spaceId);
    const name = spaceName ?? existing?.spaceName;
    if (name !== undefined) entry.spaceName = name;
    const previous = supersededBy(existing, entry.spaceKey, keyVersion);
    if (previous.length > 0) entry.previousKeys = previous;
    return this.write(entry, this.messages.storeFailed);
  }

  /** Replaces the key and version; keeps the join time, the inviter and the name (a name given is set). */
  async update(spaceId: string, spaceKey: Uint8Array, keyVersion: number, spaceName?: string): Promise<void> {
    await this.load();
    const existing = this.getInfo(spaceId);
    if (!existing) {
      const error = new Error(this.messages.notFound);
      this.log.error(`[SpaceKeys] ${this.messages.updateFailed}`, error.message);
      throw error;
    }
    if (spaceKey.length !== 32) throw new Error(`${this.layout.noun} key must be 32 bytes`);
    const next: SpaceKeyEntry = { ...existing, spaceKey: spaceKey.slice(), keyVersion };
    if (spaceName !== undefined) next.spaceName = spaceName;
    const previous = supersededBy(existing, next.spaceKey, keyVersion);
    if (previous.length > 0) next.previousKeys = previous;
    else delete next.previousKeys;
    await this.write(next, this.messages.updateFailed);
  }

  async remove(spaceId: string): Promise<void> {
    const id = spaceIdKey(spaceId);
    try {
      const db = await this.open();
      const tx = db.transaction(this.layout.objectStore, 'readwrite');
      tx.objectStore(this.layout.objectStore).delete(id);
      await done(tx);
    } catch (caught) {
      this.log.error(`[SpaceKeys] ${this.messages.removeFailed}`, errorMessage(caught, 'error'));
      throw caught;
    }
    this.entries.delete(id);
    this.notify();
  }

  /** Closes the database (tests and page teardown). */
  async close(): Promise<void> {
    const db = await this.dbRun?.catch(() => null);
    db?.close();
    this.dbRun = null;
  }
}

/**
 * The keys a new key leaves behind: the replaced record's current key and
 * its own superseded ones, newest first, each once and without the new key.
 */
function supersededBy(existing: SpaceKeyEntry | null, nextKey: Uint8Array, nextVersion: number): SupersededKey[] {
  if (!existing) return [];
  const same = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((v, i) => v === b[i]);
  const out: SupersededKey[] = [];
  for (const k of [{ keyVersion: existing.keyVersion, spaceKey: existing.spaceKey }, ...(existing.previousKeys ?? [])]) {
    if (same(k.spaceKey, nextKey) || out.some((o) => same(o.spaceKey, k.spaceKey))) continue;
    out.push({ keyVersion: Math.min(k.keyVersion, nextVersion), spaceKey: k.spaceKey.slice() });
  }
  return out.sort((a, b) => b.keyVersion - a.keyVersion);
}

function readSuperseded(text: string): SupersededKey[] {
  try {
    const list = JSON.parse(text) as unknown;
    if (!Array.isArray(list)) return [];
    const out: SupersededKey[] = [];
    for (const item of list) {
      if (!Array.isArray(item) || typeof item[0] !== 'number' || typeof item[1] !== 'string') continue;
      const spaceKey = readHexBytes(item[1], 32);
      if (spaceKey) out.push({ keyVersion: item[0], spaceKey });
    }
    return out;
  } catch {
    return [];
  }
}

const SHARED_STORES = Symbol.for('korvalent.spaceKeyStores');

/** The page's store of a client: one per page, so that every view sees every write. */
export function getSpaceKeyStore(layout: Readonly<SpaceKeyStoreLayout>, options?: SpaceKeyStoreOptions): SpaceKeyStore {
  const holder = globalThis as unknown as Record<symbol, Map<string, SpaceKeyStore> | undefined>;
  const stores = (holder[SHARED_STORES] ??= new Map());
  let store = stores.get(layout.database);
  if (!store) {
    store = new SpaceKeyStore(layout, options);
    stores.set(layout.database, store);
  }
  return store;
}

/** Forgets the page's stores (tests). */
export function resetSpaceKeyStores(): void {
  const holder = globalThis as unknown as Record<symbol, Map<string, SpaceKeyStore> | undefined>;
  holder[SHARED_STORES]?.clear();
}
