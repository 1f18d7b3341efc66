// The blocklist as views use it: one store per key and page, shared by every
// view, so a block made through any button reaches every filtered list at once.
import { useCallback, useMemo, useSyncExternalStore } from 'react';

import { useClientProfile, type ClientName } from '../client/profile';
import {
  type BlockType,
  type BlockedItem,
  type BlocklistClientOptions,
  type BlocklistLists,
  type BlocklistStore,
  createBlocklistStore,
} from '../blocklist/blocklist';

const stores = new Map<string, BlocklistStore>();

/** The page's store for a client and key (created on first use). */
export function getBlocklistStore(client: ClientName, options: BlocklistClientOptions, key: string): BlocklistStore {
  const id = `${client}\u0000${key}`;
  let store = stores.get(id);
  if (!store) {
    store = createBlocklistStore(key, options);
    stores.set(id, store);
  }
  return store;
}

/** Forgets the page's stores (tests). */
export function resetBlocklistStores(): void {
  stores.clear();
}

export interface FilterOptions {
  alsoFilterByAuthor?: boolean;
}

export interface BlocklistValue {
  blocklist: BlocklistLists;
  isBlocked(id: string, type: BlockType): boolean;
  isUserBlocked(id: string): boolean;
  isPostBlocked(id: string): boolean;
  isSpaceBlocked(id: string): boolean;
  isReplyBlocked(id: string): boolean;
  isMessageBlocked(id: string): boolean;
  isChannelBlocked(id: string): boolean;
  isServerBlocked(id: string): boolean;
  /** False when storage did not keep the change (nothing changed then). */
  block(id: string, type: BlockType, reason?: string): boolean;
  unblock(id: string, type: BlockType): boolean;
  getBlocked(type: BlockType): readonly BlockedItem[];
  clearAll(): boolean;
  filterBlocked<T extends { id: string }>(items: readonly T[], type: BlockType, options?: FilterOptions): T[];
  options: BlocklistClientOptions;
}

export interface UseBlocklistOptions {
  /** The search client's node address (node mode); ignored by the others. */
  nodeAddress?: string | null;
}

/** The blocklist of the client's profile. */
export function useBlocklist({ nodeAddress }: UseBlocklistOptions = {}): BlocklistValue {
  const profile = useClientProfile();
  const options = profile.blocklist;
  if (!options) throw new Error(`the ${profile.name} client keeps no blocklist`);
  const store = getBlocklistStore(profile.name, options, options.storageKey(nodeAddress));
  const blocklist = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);

  const listOf = useCallback(
    (type: BlockType): readonly BlockedItem[] => {
      const name = options.kinds.find((k) => k.type === type)?.list;
      return (name && blocklist[name]) || [];
    },
    [blocklist, options],
  );

  return useMemo<BlocklistValue>(() => {
    const isBlocked = (id: string, type: BlockType) => listOf(type).some((e) => e.id === id);
    const authorOf = (item: object): string | undefined => {
      for (const field of options.authorFields) {
        const v = (item as Record<string, unknown>)[field];
        if (typeof v === 'string' && v) return v;
      }
      return undefined;
    };
    return {
      blocklist,
      options,
      isBlocked,
      isUserBlocked: (id) => isBlocked(id, 'user'),
      isPostBlocked: (id) => isBlocked(id, 'post'),
      isSpaceBlocked: (id) => isBlocked(id, 'space'),
      isReplyBlocked: (id) => isBlocked(id, 'reply'),
      isMessageBlocked: (id) => isBlocked(id, 'message'),
      isChannelBlocked: (id) => isBlocked(id, 'channel'),
      isServerBlocked: (id) => isBlocked(id, 'server'),
      block: (id, type, reason) => store.apply({ op: 'block', id, type, reason, at: Date.now() }),
      unblock: (id, type) => store.apply({ op: 'unblock', id, type }),
      getBlocked: listOf,
      clearAll: () => store.apply({ op: 'clear' }),
      filterBlocked: (items, type, filter = {}) =>
        items.filter((item) => {
          if (isBlocked(item.id, type)) return false;
          if (!filter.alsoFilterByAuthor) return true;
          const author = authorOf(item);
          return !(author && isBlocked(author, 'user'));
        }),
    };
  }, [blocklist, listOf, options, store]);
}
