import 'fake-indexeddb/auto';
import { createCipheriv, createDecipheriv, pbkdf2Sync, randomBytes } from 'node:crypto';
import { MessageChannel } from 'node:worker_threads';
import { describe, expect, it, vi } from 'vitest';

import {
  base64ToBytes,
  bytesToBase64,
  decryptContent,
  decryptMedia,
  decryptPost,
  decryptSpaceName,
  decryptWithSpaceKey,
  derivePassphraseKey,
  encryptContent,
  encryptMedia,
  encryptPost,
  encryptSpaceName,
  encryptWithSpaceKey,
  generatePassphrase,
  isEncrypted,
  isPrivateEncrypted,
} from './encryption';
import {
  createWorkerKeyDeriver,
  KEY_DERIVATION_IDLE_MS,
  KEY_DERIVATION_TIMEOUT_MS,
  runEncryptionWorker,
  type DeriveWorkerEndpoint,
  type DeriveWorkerLike,
} from './encryptionWorker';
import { DEFAULT_PASSPHRASE_KEY, PASSPHRASES_KEY, PassphraseStore } from './passphraseStore';
import { indexedDbKeyProvider } from './protectionKey';

const quiet = { logger: { warn() {} } };

// Envelopes made and opened with node:crypto (OpenSSL), independent of WebCrypto.
function opensslPassphraseEnvelope(plain: string, passphrase: string): string {
  const salt = randomBytes(16);
  const iv = randomBytes(12);
  const key = pbkdf2Sync(passphrase, salt, 100_000, 32, 'sha256');
  const c = createCipheriv('aes-256-gcm', key, iv);
  const sealed = Buffer.concat([c.update(plain, 'utf8'), c.final(), c.getAuthTag()]);
  return `[ENCRYPTED:v1:${Buffer.concat([salt, iv, sealed]).toString('base64')}]`;
}
function opensslOpenPassphrase(envelope: string, passphrase: string): string {
  const raw = Buffer.from(envelope.slice('[ENCRYPTED:v1:'.length, envelope.indexOf(']')), 'base64');
  const key = pbkdf2Sync(passphrase, raw.subarray(0, 16), 100_000, 32, 'sha256');
  const d = createDecipheriv('aes-256-gcm', key, raw.subarray(16, 28));
  d.setAuthTag(raw.subarray(raw.length - 16));
  return Buffer.concat([d.update(raw.subarray(28, raw.length - 16)), d.final()]).toString('utf8');
}
function opensslOpenSpace(envelope: string, key: Buffer): string {
  const raw = Buffer.from(envelope.slice('[PRIVATE:v1:'.length, -1), 'base64');
  const d = createDecipheriv('aes-256-gcm', key, raw.subarray(0, 12));
  d.setAuthTag(raw.subarray(raw.length - 16));
  return Buffer.concat([d.update(raw.subarray(12, raw.length - 16)), d.final()]).toString('utf8');
}

describe('passphrase envelope', () => {
  it('interoperates with OpenSSL both ways and keeps text after the envelope', async () => {
    const ours = await encryptContent('héllo wörld', 'correct horse');
    expect(isEncrypted(ours)).toBe(true);
    expect(opensslOpenPassphrase(ours, 'correct horse')).toBe('héllo wörld');
    const theirs = opensslPassphraseEnvelope('from openssl', 'pw');
    expect(await decryptContent(`${theirs} tail`, 'pw')).toBe('from openssl tail');
  });

  it.each([
    ['a wrong passphrase', async () => decryptContent(await encryptContent('x', 'a'), 'b', quiet)],
    ['no closing bracket', async () => decryptContent('[ENCRYPTED:v1:AAAA', 'a', quiet)],
    ['28 bytes of payload', async () => decryptContent(`[ENCRYPTED:v1:${Buffer.alloc(28).toString('base64')}]`, 'a', quiet)],
    ['truncated base64', async () => decryptContent((await encryptContent('x', 'a')).replace(/.]$/, ']'), 'a', quiet)],
    ['a flipped byte', async () => {
      const env = await encryptContent('x', 'a');
      const raw = Buffer.from(env.slice(14, -1), 'base64');
      raw[raw.length - 1] ^= 1;
      return decryptContent(`[ENCRYPTED:v1:${raw.toString('base64')}]`, 'a', quiet);
    }],
    ['no envelope at all', async () => decryptContent('plain', 'a', quiet)],
  ])('%s gives null', async (_what, run) => {
    expect(await run()).toBeNull();
  });

  it('posts: JSON form, the older blank-line form, and recognition after a title', async () => {
    const post = await encryptPost('T', 'B', 'pw');
    expect(post.title).toBe('[Encrypted Post]');
    expect(JSON.parse(opensslOpenPassphrase(post.body, 'pw'))).toEqual({ title: 'T', body: 'B' });
    expect(await decryptPost(post.body, 'pw')).toEqual({ title: 'T', body: 'B' });
    expect(await decryptPost(opensslPassphraseEnvelope('A\n\nB\n\nC', 'pw'), 'pw')).toEqual({ title: 'A', body: 'B\n\nC' });
    expect(await decryptPost(opensslPassphraseEnvelope('just text', 'pw'), 'pw')).toEqual({ title: '', body: 'just text' });
    const stored = `[Encrypted Post]\n\n${post.body}`;
    expect(stored.includes('[ENCRYPTED:v1:')).toBe(true);
  });

  it('media, passphrases and large base64', async () => {
    const image = randomBytes(100_000);
    const sealed = await encryptMedia(image, 'pw');
    expect(Buffer.from((await decryptMedia(sealed, 'pw'))!).equals(image)).toBe(true);
    expect(await decryptMedia(sealed.subarray(0, 28), 'pw', quiet)).toBeNull();
    expect(await decryptMedia(sealed, 'nope', quiet)).toBeNull();
    expect(Buffer.from(base64ToBytes(bytesToBase64(image))).equals(image)).toBe(true);
    expect(bytesToBase64(image)).toBe(image.toString('base64'));
    const pass = generatePassphrase();
    expect(pass).toMatch(/^[ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789]{16}$/);
  });

  it('passphrases draw every letter alike: bytes past the last whole alphabet are drawn again', () => {
    // 255 lies past the last whole alphabet (55 letters: bytes from 220 on); it must be drawn again.
    let next = 0;
    const draw = vi.spyOn(crypto, 'getRandomValues').mockImplementation(<T extends ArrayBufferView | null>(array: T): T => {
      const bytes = array as unknown as Uint8Array;
      for (let i = 0; i < bytes.length; i++, next++) bytes[i] = next % 2 === 0 ? 255 : (next - 1) / 2;
      return array;
    });
    try {
      expect(generatePassphrase()).toBe('ABCDEFGHJKLMNPQR');
    } finally {
      draw.mockRestore();
    }
  });
});

describe('space-key envelope', () => {
  const key = randomBytes(32);
  it('interoperates with OpenSSL and refuses damage', async () => {
    const env = await encryptWithSpaceKey('secret', key);
    expect(isPrivateEncrypted(env)).toBe(true);
    expect(opensslOpenSpace(env, key)).toBe('secret');
    expect(await decryptWithSpaceKey(env, key)).toBe('secret');
    expect(await decryptWithSpaceKey(env, randomBytes(32), quiet)).toBeNull();
    expect(await decryptWithSpaceKey(`[PRIVATE:v1:${Buffer.alloc(12).toString('base64')}]`, key, quiet)).toBeNull();
    await expect(encryptWithSpaceKey('secret', randomBytes(31))).rejects.toThrow('Space key must be 32 bytes');
    const name = await encryptSpaceName('Team', key);
    expect(await decryptSpaceName(name, key)).toBe('Team');
    expect(await decryptSpaceName(name, randomBytes(32), quiet)).toBeNull();
  });
});

describe('derivation worker', () => {
  function channelWorker(): DeriveWorkerLike {
    const { port1, port2 } = new MessageChannel();
    runEncryptionWorker(port2 as unknown as DeriveWorkerEndpoint);
    const w: DeriveWorkerLike = { onmessage: null, onerror: null, postMessage: (m) => port1.postMessage(m), terminate: () => port1.close() };
    port1.on('message', (data) => w.onmessage?.({ data } as MessageEvent));
    return w;
  }

  it('derives in the worker the same key as the page', async () => {
    const worker = channelWorker();
    const deriveKey = createWorkerKeyDeriver({ createWorker: () => worker });
    const env = await encryptContent('via worker', 'pw', { deriveKey });
    expect(opensslOpenPassphrase(env, 'pw')).toBe('via worker');
    expect(await decryptContent(env, 'pw', { deriveKey })).toBe('via worker');
    worker.terminate?.();
  });

  it('times out, rejects on worker errors and falls back without workers', async () => {
    const silent: DeriveWorkerLike[] = [];
    const log = { warn() {}, error() {} };
    const make = () => {
      const w: DeriveWorkerLike = { onmessage: null, onerror: null, postMessage() {} };
      silent.push(w);
      return w;
    };
    await expect(createWorkerKeyDeriver({ createWorker: make, timeoutMs: 50, logger: log })('pw', randomBytes(16))).rejects.toThrow(
      'Key derivation timed out',
    );
    const deriver = createWorkerKeyDeriver({ createWorker: make, logger: log });
    const a = deriver('pw', randomBytes(16));
    silent[1].onerror?.({ message: 'boom' } as ErrorEvent);
    await expect(a).rejects.toThrow('Worker error');
    const b = deriver('pw', randomBytes(16));
    expect(silent.length).toBe(3);
    silent[2].onmessage?.({ data: { type: 'deriveKeyResult', id: 'derive-2' } } as MessageEvent);
    await expect(b).rejects.toThrow('No key in response');
    const fallback = createWorkerKeyDeriver({
      logger: log,
      createWorker: () => {
        throw new Error('no workers');
      },
    });
    expect((await fallback('pw', randomBytes(16))).extractable).toBe(false);
    expect((await derivePassphraseKey('pw', randomBytes(16))).extractable).toBe(false);
  });

  // Each worker made, and whether it was ended since.
  function countedWorkers(make: () => DeriveWorkerLike) {
    const made: { ended: boolean }[] = [];
    const createWorker = () => {
      const worker = make();
      const record = { ended: false };
      const end = worker.terminate?.bind(worker);
      worker.terminate = () => {
        record.ended = true;
        end?.();
      };
      made.push(record);
      return worker;
    };
    return { createWorker, ended: () => made.map((m) => m.ended) };
  }

  it('ends the worker once idle after its last request, and starts one again for the next', async () => {
    vi.useFakeTimers();
    try {
      const { createWorker, ended } = countedWorkers(channelWorker);
      const deriveKey = createWorkerKeyDeriver({ createWorker });
      const env = await encryptContent('idle', 'pw', { deriveKey });
      await vi.advanceTimersByTimeAsync(KEY_DERIVATION_IDLE_MS - 1);
      // A request within the idle time keeps the worker and starts the clock again.
      expect(await decryptContent(env, 'pw', { deriveKey })).toBe('idle');
      await vi.advanceTimersByTimeAsync(KEY_DERIVATION_IDLE_MS - 1);
      expect(ended()).toEqual([false]);
      await vi.advanceTimersByTimeAsync(1);
      expect(ended()).toEqual([true]);
      expect(await decryptContent(env, 'pw', { deriveKey })).toBe('idle');
      expect(ended()).toEqual([true, false]);
      await vi.advanceTimersByTimeAsync(KEY_DERIVATION_IDLE_MS);
      expect(ended()).toEqual([true, true]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('keeps the worker while a request is open; one that never answers is ended after its timeout and the idle time', async () => {
    vi.useFakeTimers();
    try {
      const { createWorker, ended } = countedWorkers(() => ({ onmessage: null, onerror: null, postMessage() {}, terminate() {} }));
      const request = createWorkerKeyDeriver({ createWorker })('pw', randomBytes(16));
      const failed = expect(request).rejects.toThrow('Key derivation timed out');
      await vi.advanceTimersByTimeAsync(KEY_DERIVATION_TIMEOUT_MS);
      await failed;
      await vi.advanceTimersByTimeAsync(KEY_DERIVATION_IDLE_MS - 1);
      expect(ended()).toEqual([false]);
      await vi.advanceTimersByTimeAsync(1);
      expect(ended()).toEqual([true]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('passphrase store', () => {
  class MemoryStorage implements Storage {
    map = new Map<string, string>();
    get length() { return this.map.size; }
    clear() { this.map.clear(); }
    getItem(k: string) { return this.map.get(k) ?? null; }
    key(i: number) { return [...this.map.keys()][i] ?? null; }
    removeItem(k: string) { this.map.delete(k); }
    setItem(k: string, v: string) { this.map.set(k, v); }
  }

  it('keeps passphrases sealed at rest, rewrites plain ones and orders what to try', async () => {
    const storage = new MemoryStorage();
    storage.setItem(PASSPHRASES_KEY, JSON.stringify([{ contentId: 'c1', passphrase: 'own-secret', savedAt: 1 }]));
    storage.setItem(DEFAULT_PASSPHRASE_KEY, 'default-secret');
    const keyProvider = indexedDbKeyProvider(`pp-${Math.random()}`);
    const store = new PassphraseStore({ keyProvider, storage });
    await store.ready;
    expect(store.getPassphrasesToTry('c1')).toEqual(['own-secret', 'default-secret']);
    expect(store.getPassphrasesToTry('c2')).toEqual(['default-secret']);
    await store.savePassphrase('c2', 'second-secret');
    for (const value of storage.map.values()) expect(value).not.toMatch(/secret/);

    const again = new PassphraseStore({ keyProvider, storage });
    await again.ready;
    expect(again.getStoredIds()).toEqual(['c1', 'c2']);
    expect(again.getPassphrase('c3')).toBe('default-secret');
    await again.setDefaultPassphrase('');
    expect(storage.getItem(DEFAULT_PASSPHRASE_KEY)).toBeNull();
    expect(again.hasPassphrase('c3')).toBe(false);
    await again.clearAll();
    expect(storage.length).toBe(0);
  });

  // A list of two stored by an earlier page, then a save by a page whose
  // store has not (yet) read it.
  async function storedTwo(keyProvider: ReturnType<typeof indexedDbKeyProvider>) {
    const storage = new MemoryStorage();
    const first = new PassphraseStore({ keyProvider, storage });
    await first.ready;
    await first.savePassphrase('c1', 'one');
    await first.setDefaultPassphrase('fallback');
    await first.savePassphrase('c2', 'two');
    return storage;
  }

  it.each([
    ['while the store is still loading', 'slow'],
    ['after a load that failed', 'fails once'],
  ] as const)('a save %s keeps the remembered passphrases', async (_when, keyBehaviour) => {
    const keyProvider = indexedDbKeyProvider(`pp-${Math.random()}`);
    const storage = await storedTwo(keyProvider);
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    let calls = 0;
    const errors: unknown[] = [];
    const store = new PassphraseStore({
      storage,
      logger: { error: (...args) => errors.push(args) },
      keyProvider: async () => {
        calls += 1;
        if (keyBehaviour === 'fails once' && calls === 1) throw new Error('key not handed over yet');
        if (keyBehaviour === 'slow') await gate;
        return keyProvider();
      },
    });
    if (keyBehaviour === 'fails once') await store.ready;
    const saved = store.savePassphrase('c3', 'three');
    release();
    await Promise.all([store.ready, saved]);
    expect(store.getStoredIds()).toEqual(['c1', 'c2', 'c3']);
    const reread = new PassphraseStore({ keyProvider, storage });
    await reread.ready;
    expect(reread.getStoredIds()).toEqual(['c1', 'c2', 'c3']);
    expect(reread.getPassphrasesToTry('c3')).toEqual(['three', 'fallback']);
    expect(errors).toHaveLength(keyBehaviour === 'fails once' ? 1 : 0);
  });

  it('a load whose read a write overtook keeps what the write set', async () => {
    const keyProvider = indexedDbKeyProvider(`pp-${Math.random()}`);
    const storage = await storedTwo(keyProvider);
    // The load reads what was stored before the save was written (as when
    // its reading takes longer than the whole write).
    const before = new Map(storage.map);
    let reads = 0;
    const getItem = storage.getItem.bind(storage);
    storage.getItem = (k: string) => (++reads > 2 && reads <= 4 ? (before.get(k) ?? null) : getItem(k));
    let written!: () => void;
    const write = new Promise<void>((r) => (written = r));
    let calls = 0;
    const store = new PassphraseStore({
      storage,
      keyProvider: async () => {
        // The load's key comes once the save is written.
        if (++calls === 1) await write;
        return keyProvider();
      },
    });
    await store.savePassphrase('c3', 'three');
    written();
    await store.ready;
    expect(store.getStoredIds()).toEqual(['c1', 'c2', 'c3']);
  });

  it('a stored list this key cannot open is left as it is; the change stays in memory', async () => {
    const storage = await storedTwo(indexedDbKeyProvider(`pp-${Math.random()}`));
    const before = [...storage.map.entries()];
    const errors: unknown[][] = [];
    const other = new PassphraseStore({
      storage,
      keyProvider: indexedDbKeyProvider(`pp-${Math.random()}`),
      logger: { error: (...args) => errors.push(args) },
    });
    await other.ready;
    await other.savePassphrase('c3', 'three');
    expect([...storage.map.entries()]).toEqual(before);
    expect(other.getPassphrase('c3')).toBe('three');
    expect(errors.map((e) => e[0])).toEqual(['[PassphraseStore] Failed to load:', '[PassphraseStore] Failed to save:']);
  });
});
