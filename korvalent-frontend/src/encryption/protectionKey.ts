// The AES-GCM key under which a client keeps secrets in browser storage.
// It must never sit readable beside what it protects:
// - inside the shell, the shell page hands the client its per-user key by a
//   window message; it is imported non-extractable and kept in memory only
//   (the web engine there writes "non-extractable" keys unwrapped into its
//   IndexedDB file, so storing one there would store it in the clear);
// - in an ordinary browser, the client keeps its own non-extractable key in
//   IndexedDB, where the browser guards it.
import { isAllowedParentOrigin, isEmbedded, parentTargetOrigin } from '../shared/embedding';

/** Resolves to the protection key, or rejects when none can be had. */
export type ProtectionKeyProvider = () => Promise<CryptoKey>;

/** The message by which the shell page hands its frame the protection key. */
export const PROTECTION_KEY_MESSAGE = 'KORVALENT_PROTECTION_KEY';

export interface ProtectionKeyMessage {
  type: typeof PROTECTION_KEY_MESSAGE;
  /** Standard base64 of 32 random bytes. */
  key: string;
}

export const PROTECTION_KEY_DB = 'korvalent-keys';
const KEY_STORE = 'keys';
const KEY_NAME = 'storage-protection';

const AES_GCM = { name: 'AES-GCM', length: 256 } as const;
const USAGES: KeyUsage[] = ['encrypt', 'decrypt'];

function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
  });
}

function openKeyDb(name: string): Promise<IDBDatabase> {
  if (typeof indexedDB === 'undefined') return Promise.reject(new Error('IndexedDB is not available'));
  const request = indexedDB.open(name, 1);
  request.onupgradeneeded = () => {
    if (!request.result.objectStoreNames.contains(KEY_STORE)) request.result.createObjectStore(KEY_STORE);
  };
  return requestResult(request);
}

async function loadOrCreateKey(dbName: string): Promise<CryptoKey> {
  const db = await openKeyDb(dbName);
  try {
    const found = await requestResult(db.transaction(KEY_STORE).objectStore(KEY_STORE).get(KEY_NAME));
    if (found instanceof CryptoKey) return found;
    const key = await crypto.subtle.generateKey(AES_GCM, false, USAGES);
    // add, not put: when two pages create a key at once, the first one
    // stored wins and the other page reads it back.
    const tx = db.transaction(KEY_STORE, 'readwrite');
    const added = await requestResult(tx.objectStore(KEY_STORE).add(key, KEY_NAME)).then(
      () => true,
      () => false,
    );
    if (added) return key;
    const winner = await requestResult(db.transaction(KEY_STORE).objectStore(KEY_STORE).get(KEY_NAME));
    if (winner instanceof CryptoKey) return winner;
    throw new Error('The protection key could not be stored');
  } finally {
    db.close();
  }
}

/** The ordinary browser's key: non-extractable, kept in IndexedDB. */
export function indexedDbKeyProvider(dbName: string = PROTECTION_KEY_DB): ProtectionKeyProvider {
  let pending: Promise<CryptoKey> | null = null;
  return () => {
    if (!pending) {
      pending = loadOrCreateKey(dbName);
      // A failure (IndexedDB closed, private mode) may pass: try again next time.
      pending.catch(() => (pending = null));
    }
    return pending;
  };
}

function keyBytesFromBase64(encoded: unknown): Uint8Array<ArrayBuffer> | null {
  if (typeof encoded !== 'string') return null;
  try {
    const binary = atob(encoded);
    if (binary.length !== 32) return null;
    const bytes = new Uint8Array(32);
    for (let i = 0; i < 32; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}

export interface ShellKeyProviderOptions {
  /** The client's ALLOWED_PARENT_ORIGINS (default its own origin). */
  allowedParentOrigins?: readonly string[];
  /** How long a caller waits for the shell's key (default 15,000 ms). */
  waitMs?: number;
}

/**
 * The shell's key, taken from the first acceptable hand-over message of the
 * parent window; callers wait for it up to `waitMs`. The listener stays for
 * the page's life, as the shell may hand the key over after the client loads.
 */
export function shellKeyProvider(options: ShellKeyProviderOptions = {}): ProtectionKeyProvider {
  const waitMs = options.waitMs ?? 15_000;
  let key: Promise<CryptoKey> | null = null;
  const waiters: Array<(key: Promise<CryptoKey>) => void> = [];

  const onMessage = (event: MessageEvent): void => {
    if (key) return;
    if (!isAllowedParentOrigin(event.origin, options.allowedParentOrigins)) return;
    if (event.source !== window.parent) return;
    const data = event.data as Partial<ProtectionKeyMessage> | null;
    if (!data || typeof data !== 'object' || data.type !== PROTECTION_KEY_MESSAGE) return;
    // A message without a key is a request (ours, when the page is its own parent).
    if (data.key === undefined) return;
    const bytes = keyBytesFromBase64(data.key);
    if (!bytes) {
      console.error('[Identity] The shell sent an unusable protection key');
      return;
    }
    key = crypto.subtle.importKey('raw', bytes, AES_GCM, false, USAGES);
    bytes.fill(0);
    for (const wake of waiters.splice(0)) wake(key);
  };
  window.addEventListener('message', onMessage);
  // The shell page pushes the key while it loads the frame and answers a
  // request at any time, so a client that first needs it later asks for it.
  const requestKey = (): void => {
    if (key || window.parent === window) return;
    try {
      window.parent.postMessage({ type: PROTECTION_KEY_MESSAGE }, parentTargetOrigin(options.allowedParentOrigins));
    } catch {
      // Not framed the way the shell frames its client: the wait runs out.
    }
  };
  requestKey();

  return () => {
    if (key) return key;
    requestKey();
    return new Promise<CryptoKey>((resolve, reject) => {
      const timer = setTimeout(() => {
        const at = waiters.indexOf(wake);
        if (at >= 0) waiters.splice(at, 1);
        reject(new Error('The shell did not hand over the protection key'));
      }, waitMs);
      const wake = (k: Promise<CryptoKey>): void => {
        clearTimeout(timer);
        k.then(resolve, reject);
      };
      waiters.push(wake);
    });
  };
}

const DEFAULT_PROVIDER = Symbol.for('korvalent.protectionKeyProvider');

/**
 * The page's provider: the shell's key when the client runs in the shell's
 * frame, else the browser's own. One per page, so that the hand-over
 * listener is installed once.
 */
export function defaultProtectionKeyProvider(allowedParentOrigins?: readonly string[]): ProtectionKeyProvider {
  const holder = globalThis as unknown as Record<symbol, ProtectionKeyProvider | undefined>;
  let provider = holder[DEFAULT_PROVIDER];
  if (!provider) {
    provider = isEmbedded()
      ? shellKeyProvider(allowedParentOrigins ? { allowedParentOrigins } : {})
      : indexedDbKeyProvider();
    holder[DEFAULT_PROVIDER] = provider;
  }
  return provider;
}
