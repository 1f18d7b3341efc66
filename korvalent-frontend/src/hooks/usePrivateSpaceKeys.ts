// The key store hooks: the forum's and the feed's `usePrivateSpaceKeys`
// and the chat's `usePrivateChannelKeys`, over the page's one store of the
// client. Without an account key nothing is loaded.
import { useCallback, useEffect, useMemo, useReducer } from 'react';

import { useClientProfile } from '../client/profile';
import { getSpaceKeyStore, type SpaceKeyEntry, type SpaceKeyStore } from '../privateSpaces/spaceKeyStore';

export interface PrivateSpaceKeysValue {
  loading: boolean;
  error: string | null;
  spaceCount: number;
  getSpaceKey(spaceId: string): Uint8Array | null;
  /** The current key, then the superseded ones, newest first. */
  getSpaceKeys(spaceId: string): Uint8Array[];
  getSpaceKeyInfo(spaceId: string): SpaceKeyEntry | null;
  storeSpaceKey(spaceId: string, key: Uint8Array, inviter: string, keyVersion?: number, name?: string): Promise<void>;
  updateSpaceKey(spaceId: string, key: Uint8Array, keyVersion: number): Promise<void>;
  removeSpaceKey(spaceId: string): Promise<void>;
  hasSpaceKey(spaceId: string): boolean;
  listMyPrivateSpaces(): SpaceKeyEntry[];
}

export interface PrivateSpaceKeysOptions {
  /** A store of one's own (tests); else the page's store of the client. */
  store?: SpaceKeyStore;
}

/** `given`, else the page's key store of the client's profile (a client without one keeps no keys). */
export function useSpaceKeyStore(given?: SpaceKeyStore): SpaceKeyStore {
  const profile = useClientProfile();
  if (given) return given;
  if (!profile.spaceKeys) throw new Error(`The ${profile.name} client keeps no private-space keys`);
  return getSpaceKeyStore(profile.spaceKeys);
}

function useStore(store: SpaceKeyStore, accountKey: string | null | undefined): boolean {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const enabled = !!accountKey;
  useEffect(() => {
    const off = store.subscribe(rerender);
    if (enabled) void store.load();
    return () => {
      off();
    };
  }, [store, enabled, accountKey]);
  return enabled;
}

function useKeyStoreValue(store: SpaceKeyStore, accountKey: string | null | undefined): PrivateSpaceKeysValue {
  const enabled = useStore(store, accountKey);
  const getSpaceKey = useCallback((id: string) => (enabled ? store.getKey(id) : null), [store, enabled]);
  const getSpaceKeys = useCallback((id: string) => (enabled ? store.getKeys(id) : []), [store, enabled]);
  const getSpaceKeyInfo = useCallback((id: string) => (enabled ? store.getInfo(id) : null), [store, enabled]);
  const hasSpaceKey = useCallback((id: string) => enabled && store.has(id), [store, enabled]);
  const storeSpaceKey = useCallback<PrivateSpaceKeysValue['storeSpaceKey']>(
    (id, key, inviter, version = 0, name) => store.store(id, key, inviter, version, name),
    [store],
  );
  const updateSpaceKey = useCallback((id: string, key: Uint8Array, v: number) => store.update(id, key, v), [store]);
  const removeSpaceKey = useCallback((id: string) => store.remove(id), [store]);
  const listMyPrivateSpaces = useCallback(() => (enabled ? store.list() : []), [store, enabled]);
  const loading = enabled && store.loading;
  const error = enabled ? store.error : null;
  const spaceCount = enabled ? store.size : 0;
  return useMemo(
    () => ({
      loading,
      error,
      spaceCount,
      getSpaceKey,
      getSpaceKeys,
      getSpaceKeyInfo,
      storeSpaceKey,
      updateSpaceKey,
      removeSpaceKey,
      hasSpaceKey,
      listMyPrivateSpaces,
    }),
    // The store changes in place; its revision marks each change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [loading, error, spaceCount, store.revision, enabled],
  );
}

export function usePrivateSpaceKeys(accountKey?: string | null, options: PrivateSpaceKeysOptions = {}): PrivateSpaceKeysValue {
  return useKeyStoreValue(useSpaceKeyStore(options.store), accountKey);
}

/** The chat's entry: the same record under the channel names. */
export interface ChannelKeyEntry {
  channelId: string;
  channelKey: Uint8Array;
  keyVersion: number;
  joinedAt: number;
  invitedBy: string;
  channelName?: string;
}

export interface PrivateChannelKeysValue {
  loading: boolean;
  error: string | null;
  channelCount: number;
  getChannelKey(channelId: string): Uint8Array | null;
  /** The current key, then the superseded ones, newest first. */
  getChannelKeys(channelId: string): Uint8Array[];
  getChannelKeyInfo(channelId: string): ChannelKeyEntry | null;
  storeChannelKey(channelId: string, key: Uint8Array, inviter: string, keyVersion?: number, name?: string): Promise<void>;
  updateChannelKey(channelId: string, key: Uint8Array, keyVersion: number): Promise<void>;
  removeChannelKey(channelId: string): Promise<void>;
  hasChannelKey(channelId: string): boolean;
  listMyPrivateChannels(): ChannelKeyEntry[];
}

export function toChannelEntry(entry: SpaceKeyEntry): ChannelKeyEntry {
  const out: ChannelKeyEntry = {
    channelId: entry.spaceId,
    channelKey: entry.spaceKey,
    keyVersion: entry.keyVersion,
    joinedAt: entry.joinedAt,
    invitedBy: entry.invitedBy,
  };
  if (entry.spaceName !== undefined) out.channelName = entry.spaceName;
  return out;
}

export function usePrivateChannelKeys(accountKey?: string | null, options: { store?: SpaceKeyStore } = {}): PrivateChannelKeysValue {
  const v = useKeyStoreValue(useSpaceKeyStore(options.store), accountKey);
  return useMemo(
    () => ({
      loading: v.loading,
      error: v.error,
      channelCount: v.spaceCount,
      getChannelKey: v.getSpaceKey,
      getChannelKeys: v.getSpaceKeys,
      getChannelKeyInfo: (id: string) => {
        const e = v.getSpaceKeyInfo(id);
        return e ? toChannelEntry(e) : null;
      },
      storeChannelKey: v.storeSpaceKey,
      updateChannelKey: v.updateSpaceKey,
      removeChannelKey: v.removeSpaceKey,
      hasChannelKey: v.hasSpaceKey,
      listMyPrivateChannels: () => v.listMyPrivateSpaces().map(toChannelEntry),
    }),
    [v],
  );
}
