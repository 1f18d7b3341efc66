// The key store at rest and in memory: sealed records, plain records of
// older builds rewritten, versions and the "sp1"/hex forms of one space.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';

import { bytesToHex } from '../shared/encoding';
import { spaceIdToBech32 } from '../ids/spaceIds';
import { SpaceKeyStore } from './spaceKeyStore';
import { CLIENT_PROFILES } from '../testing/clientProfiles';
import type { ClientName } from '../client/profile';

const HEX = '04' + 'ab'.repeat(15);
const KEY = Uint8Array.from({ length: 32 }, (_, i) => i + 1);
const KEY2 = Uint8Array.from({ length: 32 }, (_, i) => 200 - i);
const INVITER = 'cd'.repeat(32);
const quiet = { error() {} };

async function fixture(client: ClientName = 'forum') {
  const factory = new IDBFactory();
  const aes = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  const make = () => new SpaceKeyStore(CLIENT_PROFILES[client].spaceKeys!, { indexedDB: factory, keyProvider: async () => aes, logger: quiet });
  const raw = async (): Promise<Record<string, unknown>[]> => {
    const layout = CLIENT_PROFILES[client].spaceKeys!;
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const r = factory.open(layout.database, 1);
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    const all = await new Promise<unknown[]>((resolve) => {
      const r = db.transaction(layout.objectStore).objectStore(layout.objectStore).getAll();
      r.onsuccess = () => resolve(r.result);
    });
    db.close();
    return all as Record<string, unknown>[];
  };
  const putRaw = async (record: Record<string, unknown>) => {
    const layout = CLIENT_PROFILES[client].spaceKeys!;
    const store = make();
    await store.load();
    await store.close();
    const db = await new Promise<IDBDatabase>((resolve) => {
      const r = factory.open(layout.database, 1);
      r.onsuccess = () => resolve(r.result);
    });
    await new Promise<void>((resolve) => {
      const tx = db.transaction(layout.objectStore, 'readwrite');
      tx.objectStore(layout.objectStore).put(record);
      tx.oncomplete = () => resolve();
    });
    db.close();
  };
  return { make, raw, putRaw };
}

describe('SpaceKeyStore', () => {
  it.each(['forum', 'feed', 'chat'] as const)('%s: keeps the key and the name sealed at rest and reads them back', async (client) => {
    const { make, raw } = await fixture(client);
    const layout = CLIENT_PROFILES[client].spaceKeys!;
    const store = make();
    await store.load();
    await store.store(HEX, KEY, INVITER, 0, 'Project Team');
    const [record] = await raw();
    expect(record[layout.idField]).toBe(HEX);
    expect(JSON.stringify(record)).not.toContain(bytesToHex(KEY));
    expect(JSON.stringify(record)).not.toContain('Project Team');
    expect(record).toMatchObject({ keyVersion: 0, invitedBy: INVITER });
    await store.close();

    const again = make();
    await again.load();
    expect(again.getInfo(HEX)).toMatchObject({ spaceId: HEX, keyVersion: 0, invitedBy: INVITER, spaceName: 'Project Team' });
    expect(again.getKey(HEX)).toEqual(KEY);
  });

  it('rewrites a record found in plain form sealed', async () => {
    const { make, raw, putRaw } = await fixture();
    await putRaw({ spaceId: HEX, spaceKeyHex: bytesToHex(KEY), keyVersion: 2, joinedAt: 5, invitedBy: INVITER, spaceName: 'Old' });
    const store = make();
    await store.load();
    expect(store.getInfo(HEX)).toMatchObject({ keyVersion: 2, joinedAt: 5, spaceName: 'Old' });
    expect(store.getKey(HEX)).toEqual(KEY);
    const [record] = await raw();
    expect(String(record.spaceKeyHex)).toMatch(/^sealed:v1:/);
    expect(String(record.spaceName)).toMatch(/^sealed:v1:/);
  });

  it('finds one record by the hex and the "sp1" form of its id', async () => {
    const { make } = await fixture();
    const store = make();
    await store.load();
    await store.store(spaceIdToBech32(HEX)!, KEY, INVITER);
    expect(store.getInfo(HEX)?.spaceId).toBe(HEX);
    expect(store.has(spaceIdToBech32(HEX)!)).toBe(true);
    expect(store.has(HEX.toUpperCase())).toBe(true);
  });

  it('updates key and version and keeps join time, inviter and name; refuses a space without record', async () => {
    const { make, raw } = await fixture();
    const store = make();
    await store.load();
    await store.store(HEX, KEY, INVITER, 0, 'n');
    const joined = store.getInfo(HEX)!.joinedAt;
    await store.update(spaceIdToBech32(HEX)!, KEY2, 1);
    expect(store.getInfo(HEX)).toMatchObject({ keyVersion: 1, joinedAt: joined, invitedBy: INVITER, spaceName: 'n' });
    expect(store.getKey(HEX)).toEqual(KEY2);

    const other = '04' + 'ee'.repeat(15);
    await expect(store.update(other, KEY, 3)).rejects.toThrow('Space key not found');
    expect((await raw()).length).toBe(1);
    await store.remove(HEX);
    expect(store.size).toBe(0);
    expect(await raw()).toEqual([]);
  });

  it('keeps every superseded key, sealed at rest, across rotations and a reload, newest first', async () => {
    const { make, raw } = await fixture('chat');
    const KEY3 = Uint8Array.from({ length: 32 }, (_, i) => 90 + i);
    const store = make();
    await store.load();
    await store.store(HEX, KEY, INVITER, 0, 'Crew');
    await store.update(HEX, KEY2, 1);
    // A key stored anew (a re-invitation) keeps the older ones too.
    await store.store(HEX, KEY3, INVITER, 2);
    expect(store.getKeys(HEX)).toEqual([KEY3, KEY2, KEY]);
    const text = JSON.stringify(await raw());
    for (const k of [KEY, KEY2, KEY3]) expect(text).not.toContain(bytesToHex(k));
    await store.close();

    const again = make();
    await again.load();
    expect(again.getInfo(HEX)).toMatchObject({ keyVersion: 2, spaceName: 'Crew' });
    expect(again.getInfo(HEX)!.previousKeys!.map((k) => k.keyVersion)).toEqual([1, 0]);
    expect(again.getKeys(HEX)).toEqual([KEY3, KEY2, KEY]);
    // The same key stored again adds nothing.
    await again.update(HEX, KEY3, 2);
    expect(again.getKeys(HEX)).toHaveLength(3);
  });

  it('names the chat store by channels', async () => {
    const { make } = await fixture('chat');
    const store = make();
    await store.load();
    await expect(store.update(HEX, KEY, 1)).rejects.toThrow('Channel key not found');
  });

  it('lists the most recently joined first', async () => {
    const { make } = await fixture();
    const store = make();
    await store.load();
    const ids = ['04' + '01'.repeat(15), '04' + '02'.repeat(15)];
    await store.store(ids[0], KEY, INVITER);
    await new Promise((r) => setTimeout(r, 5));
    await store.store(ids[1], KEY, INVITER);
    expect(store.list().map((e) => e.spaceId)).toEqual([ids[1], ids[0]]);
  });

  it('skips a record sealed under another protection key', async () => {
    const { make, putRaw } = await fixture();
    await putRaw({ spaceId: HEX, spaceKeyHex: 'sealed:v1:AAAAAAAAAAAAAAAA:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA', keyVersion: 0, joinedAt: 1, invitedBy: INVITER });
    const store = make();
    await store.load();
    expect(store.size).toBe(0);
    expect(store.error).toBeNull();
  });
});
