// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  hasValidIdentity,
  IDENTITY_STORAGE_KEY,
  IdentityStoreError,
  loadStoredIdentity,
  LockedIdentityError,
  saveStoredIdentity,
  type StoredIdentity,
} from './identityStore';
import { indexedDbKeyProvider, PROTECTION_KEY_MESSAGE, shellKeyProvider } from '../encryption/protectionKey';

const SEED = '5e'.repeat(32);
const IDENTITY: StoredIdentity = {
  address: 'vx1qexampleaddress',
  publicKey: 'ab'.repeat(32),
  seed: SEED,
  createdAt: 1_700_000_000,
  powSolution: { nonce: '12', timestamp: '1700000000', difficulty: 8 },
};

let dbCount = 0;
let keyProvider: ReturnType<typeof indexedDbKeyProvider>;
let dbName: string;
beforeEach(() => {
  localStorage.clear();
  dbName = `keys-${++dbCount}`;
  keyProvider = indexedDbKeyProvider(dbName);
});
afterEach(() => vi.restoreAllMocks());

const raw = () => localStorage.getItem(IDENTITY_STORAGE_KEY);

describe('the identity record', () => {
  it('stores the seed only protected, under a non-extractable key kept in IndexedDB', async () => {
    await saveStoredIdentity(IDENTITY, { keyProvider });
    const stored = JSON.parse(raw()!);
    expect(raw()).not.toContain(SEED);
    expect(stored.seed).toMatch(/^kv1:/);
    expect(stored).toMatchObject({ address: IDENTITY.address, publicKey: IDENTITY.publicKey, createdAt: 1_700_000_000 });
    expect((await keyProvider()).extractable).toBe(false);
    // Another page of the origin (a new provider over the same database).
    expect(await loadStoredIdentity({ keyProvider: indexedDbKeyProvider(dbName) })).toEqual(IDENTITY);
  });

  it('binds the protected seed to its record: moved to another public key it does not open', async () => {
    await saveStoredIdentity(IDENTITY, { keyProvider });
    const moved = { ...JSON.parse(raw()!), publicKey: 'cd'.repeat(32) };
    localStorage.setItem(IDENTITY_STORAGE_KEY, JSON.stringify(moved));
    await expect(loadStoredIdentity({ keyProvider })).rejects.toThrow(IdentityStoreError);
  });

  it("a seed another device's key sealed: reported as locked, never overwritten without the explicit choice", async () => {
    await saveStoredIdentity(IDENTITY, { keyProvider: indexedDbKeyProvider(`${dbName}-other`) });
    const sealed = raw();
    const error = await loadStoredIdentity({ keyProvider }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(LockedIdentityError);
    expect(error).toMatchObject({
      message: "The stored identity cannot be unlocked with this device's key",
      identity: { address: IDENTITY.address, publicKey: IDENTITY.publicKey },
    });
    const other: StoredIdentity = { address: 'vx1qanother', publicKey: 'ef'.repeat(32), seed: '6f'.repeat(32), createdAt: 1 };
    await expect(saveStoredIdentity(other, { keyProvider })).rejects.toThrow(LockedIdentityError);
    expect(raw()).toBe(sealed);
    // The same identity restored from its seed replaces its own record.
    await saveStoredIdentity(IDENTITY, { keyProvider });
    expect(await loadStoredIdentity({ keyProvider })).toEqual(IDENTITY);
    await saveStoredIdentity(IDENTITY, { keyProvider: indexedDbKeyProvider(`${dbName}-other`) });
    await saveStoredIdentity(other, { keyProvider, replaceLocked: true });
    expect(await loadStoredIdentity({ keyProvider })).toEqual(other);
  });

  it('reads a plain seed of an earlier version and writes it back protected, keeping other fields', async () => {
    const plain = JSON.stringify({ ...IDENTITY, seed: SEED.toUpperCase(), otherClient: { x: 1 } });
    localStorage.setItem(IDENTITY_STORAGE_KEY, plain);
    expect(await loadStoredIdentity({ keyProvider })).toEqual(IDENTITY);
    const rewritten = JSON.parse(raw()!);
    expect(raw()).not.toMatch(/5e5e5e|5E5E5E/);
    expect(rewritten.otherClient).toEqual({ x: 1 });
    expect(await loadStoredIdentity({ keyProvider })).toEqual(IDENTITY);
  });

  it('keeps a plain seed usable but unchanged when no key can be had (IndexedDB unavailable)', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const noKey = () => Promise.reject(new Error('IndexedDB is not available'));
    const plain = JSON.stringify({ ...IDENTITY });
    localStorage.setItem(IDENTITY_STORAGE_KEY, plain);
    expect(await loadStoredIdentity({ keyProvider: noKey })).toEqual(IDENTITY);
    expect(raw()).toBe(plain);
    expect(warn.mock.calls.flat().join(' ')).not.toContain(SEED);
    // A new seed is never written in the clear.
    localStorage.clear();
    await expect(saveStoredIdentity(IDENTITY, { keyProvider: noKey })).rejects.toThrow('IndexedDB is not available');
    expect(raw()).toBeNull();
  });

  it.each([
    ['not JSON', '{"address":'],
    ['an array', '[1,2]'],
    ['a foreign object', '{"address":1,"publicKey":"ab"}'],
    ['a seed of unknown form', JSON.stringify({ ...IDENTITY, seed: 'not-a-seed' })],
    ['a seed of the wrong type', JSON.stringify({ ...IDENTITY, seed: 42 })],
    ['a protected seed that does not open', JSON.stringify({ ...IDENTITY, seed: 'kv1:AAAAAAAAAAAAAAAA:AAAA' })],
  ])('refuses %s and leaves the record as it is', async (_name, value) => {
    localStorage.setItem(IDENTITY_STORAGE_KEY, value);
    const error = await loadStoredIdentity({ keyProvider }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(IdentityStoreError);
    expect(String((error as Error).message)).not.toContain(SEED);
    expect(raw()).toBe(value);
  });

  it('reads a record without a seed as an identity that cannot sign', async () => {
    localStorage.setItem(IDENTITY_STORAGE_KEY, JSON.stringify({ address: 'vx1old', publicKey: 'ab'.repeat(32) }));
    const identity = await loadStoredIdentity({ keyProvider });
    expect(identity).toEqual({ address: 'vx1old', publicKey: 'ab'.repeat(32), seed: '', createdAt: 0 });
    expect(hasValidIdentity(identity)).toBe(false);
    expect(hasValidIdentity(IDENTITY)).toBe(true);
  });
});

describe('the shell key hand-over', () => {
  const keyBytes = Uint8Array.from({ length: 32 }, (_, i) => i + 1);
  const keyText = btoa(String.fromCharCode(...keyBytes));
  const post = (data: unknown, origin = window.location.origin) =>
    window.dispatchEvent(new MessageEvent('message', { data, origin, source: window }));

  it('waits for the shell page, takes the key only from an allowed origin, and protects with it', async () => {
    const provider = shellKeyProvider({ waitMs: 10_000 });
    const pending = saveStoredIdentity(IDENTITY, { keyProvider: provider });
    post({ type: PROTECTION_KEY_MESSAGE, key: keyText }, 'http://elsewhere.example');
    post({ type: 'KORVALENT_RPC_CONFIG', key: keyText });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    post({ type: PROTECTION_KEY_MESSAGE, key: 'c2hvcnQ=' });
    expect(raw()).toBeNull();
    post({ type: PROTECTION_KEY_MESSAGE, key: keyText });
    await pending;

    // Sealed under exactly the handed-over key, which stays non-extractable.
    const [, iv, sealed] = (JSON.parse(raw()!).seed as string).split(':');
    const same = await crypto.subtle.importKey('raw', keyBytes, 'AES-GCM', false, ['decrypt']);
    const b64 = (t: string) => Uint8Array.from(atob(t), (c) => c.charCodeAt(0));
    const plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: b64(iv!), additionalData: new TextEncoder().encode(IDENTITY.publicKey) },
      same,
      b64(sealed!),
    );
    expect(Buffer.from(plain).toString('hex')).toBe(SEED);
    expect((await provider()).extractable).toBe(false);
    // A later message does not replace the key of the session.
    post({ type: PROTECTION_KEY_MESSAGE, key: btoa('x'.repeat(32)) });
    expect(await loadStoredIdentity({ keyProvider: provider })).toEqual(IDENTITY);
  });

  it('asks the shell page for the key when it is framed, at start and when a read waits', async () => {
    const parent = { postMessage: vi.fn() };
    const spy = vi.spyOn(window, 'parent', 'get').mockReturnValue(parent as unknown as Window);
    try {
      const provider = shellKeyProvider({ waitMs: 10_000 });
      expect(parent.postMessage).toHaveBeenCalledWith({ type: PROTECTION_KEY_MESSAGE }, window.location.origin);
      const read = provider();
      expect(parent.postMessage).toHaveBeenCalledTimes(2);
      window.dispatchEvent(
        new MessageEvent('message', {
          data: { type: PROTECTION_KEY_MESSAGE, key: keyText },
          origin: window.location.origin,
          source: parent as unknown as Window,
        }),
      );
      expect((await read).extractable).toBe(false);
    } finally {
      spy.mockRestore();
    }
  });

  it('fails a read when the shell never hands the key over', async () => {
    vi.useFakeTimers();
    try {
      const provider = shellKeyProvider({ waitMs: 15_000 });
      const read = provider();
      const caught = read.catch((e: unknown) => e);
      await vi.advanceTimersByTimeAsync(15_000);
      expect(String(await caught)).toContain('did not hand over the protection key');
    } finally {
      vi.useRealTimers();
    }
  });
});
