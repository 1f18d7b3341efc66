// The browser identity under "korvalent-identity" in local storage. Every
// client of the suite reads and writes this one record, so fields this
// version does not know are kept when it rewrites the record.
//
// The seed is stored only encrypted (AES-GCM under the protection key,
// bound to the record's public key); the other fields stay plain. A record
// with a plain hex seed, from an earlier version, is read and written back
// protected. The seed exists in clear only in memory, and errors never
// quote the record.
import { bytesToHex, readHexBytes, utf8Bytes } from '../shared/encoding';
import { defaultProtectionKeyProvider, type ProtectionKeyProvider } from '../encryption/protectionKey';
import { errorMessage } from '../rpc/rpcErrors';

export const IDENTITY_STORAGE_KEY = 'korvalent-identity';

export interface IdentityPowSolution {
  /** Decimal text. */
  nonce: string;
  /** Decimal text. */
  timestamp: string;
  difficulty: number;
}

export interface StoredIdentity {
  /** "vx1..." */
  address: string;
  /** 64 lower-case hex digits. */
  publicKey: string;
  /** 64 hex digits in memory; empty for an identity of an older version. */
  seed: string;
  /** Unix seconds when the identity was saved. */
  createdAt: number;
  /** Absent for imported identities. */
  powSolution?: IdentityPowSolution;
}

export interface IdentityStoreOptions {
  keyProvider?: ProtectionKeyProvider;
  /** Default: the page's localStorage. */
  storage?: Storage;
}

export interface SaveIdentityOptions extends IdentityStoreOptions {
  /**
   * The user chose to replace a stored identity that this device's key
   * cannot unlock; without it such a record is never overwritten.
   */
  replaceLocked?: boolean;
}

/** Marks a protected seed: "kv1:" + base64 nonce + ":" + base64 ciphertext. */
const PROTECTED_PREFIX = 'kv1:';
const PLAIN_SEED = /^[0-9a-fA-F]{64}$/;

export class IdentityStoreError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'IdentityStoreError';
  }
}

export const LOCKED_IDENTITY_TEXT = "The stored identity cannot be unlocked with this device's key";

/** The stored identity's address and public key, which stay readable when its seed does not. */
export interface LockedIdentity {
  address: string;
  publicKey: string;
}

/**
 * The record's seed was sealed under another protection key (another
 * browser profile, another user's key file, a key that was replaced). The
 * record is kept: where its key is, or with its backup seed, it opens again.
 */
export class LockedIdentityError extends IdentityStoreError {
  readonly identity: LockedIdentity;
  constructor(identity: LockedIdentity) {
    super(LOCKED_IDENTITY_TEXT);
    this.name = 'LockedIdentityError';
    this.identity = identity;
  }
}

/** True when the identity can sign: it has a seed and an address. */
export function hasValidIdentity(identity: StoredIdentity | null | undefined): boolean {
  return !!identity && identity.seed.length > 0 && identity.address.length > 0;
}

/** What a diagnostic line may say about an identity. */
export function describeIdentity(identity: StoredIdentity | null): string {
  if (!identity) return 'none';
  return `${identity.address} (${identity.seed ? 'with seed' : 'without seed'})`;
}

function storageOf(options: IdentityStoreOptions): Storage {
  if (options.storage) return options.storage;
  if (typeof localStorage === 'undefined') throw new IdentityStoreError('Local storage is not available');
  return localStorage;
}

function keyProviderOf(options: IdentityStoreOptions): ProtectionKeyProvider {
  return options.keyProvider ?? defaultProtectionKeyProvider();
}

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function protectSeed(seedHex: string, publicKey: string, key: CryptoKey): Promise<string> {
  const seed = readHexBytes(seedHex, 32);
  if (!seed) throw new IdentityStoreError('The seed is not 32 bytes of hex');
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const sealed = await crypto.subtle.encrypt(
    { name: 'AES-GCM', iv, additionalData: utf8Bytes(publicKey.toLowerCase()) },
    key,
    seed as Uint8Array<ArrayBuffer>,
  );
  seed.fill(0);
  return `${PROTECTED_PREFIX}${toBase64(iv)}:${toBase64(new Uint8Array(sealed))}`;
}

async function openSeed(stored: string, publicKey: string, address: string, key: CryptoKey): Promise<string> {
  const [ivText, sealedText] = stored.slice(PROTECTED_PREFIX.length).split(':');
  let plain: ArrayBuffer;
  try {
    const iv = fromBase64(ivText ?? '');
    const sealed = fromBase64(sealedText ?? '');
    if (iv.length !== 12) throw new Error('bad nonce');
    plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv, additionalData: utf8Bytes(publicKey.toLowerCase()) },
      key,
      sealed,
    );
  } catch {
    throw new LockedIdentityError({ address, publicKey });
  }
  const bytes = new Uint8Array(plain);
  if (bytes.length !== 32) throw new IdentityStoreError('The stored seed is not 32 bytes');
  const hex = bytesToHex(bytes);
  bytes.fill(0);
  return hex;
}

type RawRecord = Record<string, unknown>;

function parseRecord(raw: string): RawRecord {
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    throw new IdentityStoreError('The stored identity is not JSON');
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) {
    throw new IdentityStoreError('The stored identity is not an object');
  }
  const record = value as RawRecord;
  if (typeof record.address !== 'string' || typeof record.publicKey !== 'string') {
    throw new IdentityStoreError('The stored identity lacks its address or public key');
  }
  if (record.seed !== undefined && record.seed !== null && typeof record.seed !== 'string') {
    throw new IdentityStoreError('The stored identity has a seed of the wrong type');
  }
  return record;
}

function powOf(value: unknown): IdentityPowSolution | undefined {
  if (!value || typeof value !== 'object') return undefined;
  const p = value as Record<string, unknown>;
  if (typeof p.difficulty !== 'number') return undefined;
  return { nonce: String(p.nonce ?? ''), timestamp: String(p.timestamp ?? ''), difficulty: p.difficulty };
}

function identityOf(record: RawRecord, seed: string): StoredIdentity {
  const identity: StoredIdentity = {
    address: record.address as string,
    publicKey: record.publicKey as string,
    seed,
    createdAt: typeof record.createdAt === 'number' ? record.createdAt : 0,
  };
  const pow = powOf(record.powSolution);
  if (pow) identity.powSolution = pow;
  return identity;
}

// One decrypted record per storage, keyed by its exact stored text: the
// connection provider reads the identity every second.
const cache = new WeakMap<Storage, { raw: string; identity: Promise<StoredIdentity> }>();

async function readRecord(raw: string, storage: Storage, keyProvider: ProtectionKeyProvider): Promise<StoredIdentity> {
  const record = parseRecord(raw);
  const seed = typeof record.seed === 'string' ? record.seed : '';
  if (seed === '') return identityOf(record, '');
  if (seed.startsWith(PROTECTED_PREFIX)) {
    const key = await keyProvider();
    return identityOf(record, await openSeed(seed, record.publicKey as string, record.address as string, key));
  }
  if (!PLAIN_SEED.test(seed)) throw new IdentityStoreError('The stored seed has an unknown form');
  const identity = identityOf(record, seed.toLowerCase());
  try {
    const key = await keyProvider();
    const protectedSeed = await protectSeed(identity.seed, identity.publicKey, key);
    // Only the record that was read is rewritten: a save made meanwhile wins.
    if (storage.getItem(IDENTITY_STORAGE_KEY) === raw) {
      storage.setItem(IDENTITY_STORAGE_KEY, JSON.stringify({ ...record, seed: protectedSeed }));
    }
  } catch (error) {
    // The identity stays usable; the record is protected on a later read.
    console.warn('[Identity] Could not protect the stored seed yet:', errorMessage(error, String(error)));
  }
  return identity;
}

/**
 * The stored identity, or null when there is none. Rejects with an
 * IdentityStoreError for a damaged or foreign record, and with a
 * LockedIdentityError for a seed that this device's key cannot decrypt;
 * the record is then left as it is.
 */
export async function loadStoredIdentity(options: IdentityStoreOptions = {}): Promise<StoredIdentity | null> {
  const storage = storageOf(options);
  const raw = storage.getItem(IDENTITY_STORAGE_KEY);
  if (raw === null) return null;
  const cached = cache.get(storage);
  if (cached && cached.raw === raw && !options.keyProvider) return cached.identity;
  const identity = readRecord(raw, storage, keyProviderOf(options));
  if (!options.keyProvider) {
    cache.set(storage, { raw, identity });
    // A record that the key cannot open stays so: no new attempt each read.
    identity.catch((error: unknown) => {
      if (error instanceof LockedIdentityError) return;
      if (cache.get(storage)?.identity === identity) cache.delete(storage);
    });
  }
  return identity;
}

/**
 * Writes the identity with its seed protected; rejects when that cannot be
 * done, and with a LockedIdentityError, writing nothing, when another
 * identity is stored whose seed this device's key cannot decrypt (unless
 * `replaceLocked`). The same identity may always be saved over its locked
 * record: that is its restoration from the backup seed.
 */
export async function saveStoredIdentity(identity: StoredIdentity, options: SaveIdentityOptions = {}): Promise<void> {
  const storage = storageOf(options);
  const keyProvider = keyProviderOf(options);
  let kept: RawRecord = {};
  const previous = storage.getItem(IDENTITY_STORAGE_KEY);
  let record: RawRecord | null = null;
  if (previous !== null) {
    try {
      record = parseRecord(previous);
    } catch {
      // A damaged record is replaced by the identity being saved.
    }
  }
  if (record) {
    const sameIdentity = (record.publicKey as string).toLowerCase() === identity.publicKey.toLowerCase();
    // Another client's extra fields belong to the same identity only.
    if (sameIdentity) kept = record;
    const sealed = typeof record.seed === 'string' && record.seed.startsWith(PROTECTED_PREFIX);
    if (!sameIdentity && sealed && !options.replaceLocked) {
      await openSeed(record.seed as string, record.publicKey as string, record.address as string, await keyProvider());
    }
  }
  let seed = '';
  if (identity.seed) {
    const key = await keyProvider();
    seed = await protectSeed(identity.seed, identity.publicKey, key);
  }
  const next: RawRecord = {
    ...kept,
    address: identity.address,
    publicKey: identity.publicKey,
    seed,
    createdAt: identity.createdAt,
  };
  if (identity.powSolution) next.powSolution = { ...identity.powSolution };
  else delete next.powSolution;
  storage.setItem(IDENTITY_STORAGE_KEY, JSON.stringify(next));
}

export function clearStoredIdentity(options: IdentityStoreOptions = {}): void {
  storageOf(options).removeItem(IDENTITY_STORAGE_KEY);
}
