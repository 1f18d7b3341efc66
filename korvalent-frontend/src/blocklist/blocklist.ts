// The private list of users and content a client hides. It is local only:
// nothing goes to the node. The forum, feed and chat share one stored object
// (each reads and writes only its own lists), and several of them may run at
// once in separate shells, so every write re-reads the stored object and
// applies just this change to it, and changes made elsewhere are followed.
export const BLOCKLIST_STORAGE_KEY = 'korvalent-blocklist';
export const SEARCH_BLOCKLIST_STORAGE_KEY = 'korvalent-search-blocklist';

export type BlockType = 'user' | 'post' | 'space' | 'reply' | 'message' | 'channel' | 'server';

export interface BlockedItem {
  id: string;
  type: BlockType;
  /** Milliseconds since 1970. */
  blockedAt: number;
  reason?: string;
}

/** The stored lists of one client, by list name ("users", "posts", ...). */
export type BlocklistLists = Readonly<Record<string, readonly BlockedItem[]>>;

export interface BlocklistClientOptions {
  /** The kinds in their tab order, each with its stored list name. */
  kinds: ReadonlyArray<{ type: BlockType; list: string; tab: string }>;
  /** Item fields that name the author, tried in order. */
  authorFields: readonly string[];
  /** The word the block button uses for a kind. */
  labels: Partial<Record<BlockType, string>>;
  /** How the manager shortens ids. */
  /**
   * How the manager shortens ids: 'short-key' (user keys over 14 characters
   * as 6...4), 'long-key' (over 16 as 8...4), 'address' (vx1/qn1 addresses
   * as 8...4, other user ids cut to 12; "sp1" ids stay whole).
   */
  idFormat: 'short-key' | 'long-key' | 'address';
  emptyHint: string;
  /** "Unblock all" asks in the page (else through the browser's confirmation). */
  asksInPage: boolean;
  /** The empty manager's icon. */
  emptyIcon: 'shield' | 'block';
  /** Where the list is kept (the search client keeps one per node address). */
  storageKey(nodeAddress?: string | null): string;
}

/** The key of the one stored object that the social clients share. */
export const sharedBlocklistKey = (): string => BLOCKLIST_STORAGE_KEY;

/** The kinds of the clients of posts and spaces. */
export const SOCIAL_BLOCK_KINDS = [
  { type: 'user', list: 'users', tab: 'Users' },
  { type: 'post', list: 'posts', tab: 'Posts' },
  { type: 'space', list: 'spaces', tab: 'Spaces' },
  { type: 'reply', list: 'replies', tab: 'Replies' },
] as const;
export const POSTS_BLOCK_HINT = "Use the block button on posts or users to hide content you don't want to see.";

/** A key of its own, per node address in node mode (the search client's). */
export function searchBlocklistKey(nodeAddress?: string | null): string {
  return nodeAddress ? `${SEARCH_BLOCKLIST_STORAGE_KEY}:${nodeAddress}` : SEARCH_BLOCKLIST_STORAGE_KEY;
}

function isBlockedItem(value: unknown): value is BlockedItem {
  if (!value || typeof value !== 'object') return false;
  const v = value as Record<string, unknown>;
  return typeof v.id === 'string' && typeof v.type === 'string' && typeof v.blockedAt === 'number';
}

type StoredObject = Record<string, unknown>;

// The whole stored object; a damaged value or a failing storage read is
// thrown to the caller, which decides between "empty" and "do not write".
function readStored(storage: Storage, key: string): StoredObject {
  const raw = storage.getItem(key);
  if (raw === null) return {};
  const parsed: unknown = JSON.parse(raw);
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) throw new Error('the stored blocklist is not an object');
  return parsed as StoredObject;
}

function listsOf(stored: StoredObject, options: BlocklistClientOptions): Record<string, BlockedItem[]> {
  const lists: Record<string, BlockedItem[]> = {};
  for (const { list } of options.kinds) {
    const value = stored[list];
    // Entries of a foreign or damaged shape are left out of the view, but
    // stay in storage for whoever wrote them.
    lists[list] = Array.isArray(value) ? value.filter(isBlockedItem) : [];
  }
  return lists;
}

function emptyLists(options: BlocklistClientOptions): Record<string, BlockedItem[]> {
  return Object.fromEntries(options.kinds.map(({ list }) => [list, []]));
}

/** One change, applied to whatever is stored at the moment of writing. */
export type BlocklistChange =
  | { op: 'block'; id: string; type: BlockType; reason?: string; at: number }
  | { op: 'unblock'; id: string; type: BlockType }
  | { op: 'clear' };

export interface BlocklistStore {
  readonly key: string;
  getSnapshot(): BlocklistLists;
  subscribe(listener: () => void): () => void;
  /** Applies the change to the stored object; false when storing failed. */
  apply(change: BlocklistChange): boolean;
  /** Reads the stored object again (another shell changed it). */
  reload(): void;
}

export interface BlocklistStoreOptions {
  storage?: Storage;
  /** Listen for other documents' changes of the key (default true in a page). */
  follow?: boolean;
}

export function createBlocklistStore(
  key: string,
  options: BlocklistClientOptions,
  { storage = globalThis.localStorage, follow = typeof window !== 'undefined' }: BlocklistStoreOptions = {},
): BlocklistStore {
  const listeners = new Set<() => void>();
  const listFor = (type: BlockType): string | undefined => options.kinds.find((k) => k.type === type)?.list;

  const load = (): BlocklistLists => {
    try {
      return listsOf(readStored(storage, key), options);
    } catch (error) {
      console.error('[Blocklist] Failed to load:', error);
      return emptyLists(options);
    }
  };

  let state = load();
  const publish = (next: BlocklistLists): void => {
    state = next;
    for (const l of listeners) l();
  };

  const apply = (change: BlocklistChange): boolean => {
    let stored: StoredObject;
    try {
      stored = readStored(storage, key);
    } catch {
      // A damaged value is replaced; the other lists in it cannot be read anyway.
      stored = {};
    }
    const lists = listsOf(stored, options);
    if (change.op === 'clear') {
      for (const name of Object.keys(lists)) lists[name] = [];
    } else {
      const list = listFor(change.type);
      if (!list) return true;
      const current = lists[list]!;
      if (change.op === 'block') {
        if (current.some((e) => e.id === change.id)) {
          publish(lists);
          return true;
        }
        const entry: BlockedItem = { id: change.id, type: change.type, blockedAt: change.at };
        if (change.reason !== undefined) entry.reason = change.reason;
        lists[list] = [...current, entry];
      } else {
        lists[list] = current.filter((e) => e.id !== change.id);
      }
    }
    // Damaged entries of this client's lists that listsOf dropped are dropped
    // from storage too; every other member of the object stays as found.
    // What storage did not keep is not shown as blocked either: a storage
    // that drops a write without a word is caught by reading it back.
    const json = JSON.stringify({ ...stored, ...lists });
    try {
      storage.setItem(key, json);
      if (storage.getItem(key) !== json) throw new Error('storage did not keep the blocklist');
    } catch (error) {
      console.error('[Blocklist] Failed to save:', error);
      return false;
    }
    publish(lists);
    return true;
  };

  if (follow && typeof window !== 'undefined') {
    window.addEventListener('storage', (event) => {
      if (event.key === key || event.key === null) publish(load());
    });
  }

  return {
    key,
    getSnapshot: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    apply,
    reload: () => publish(load()),
  };
}

/** The id as the manager shows it. */
export function formatBlockedId(id: string, type: BlockType, format: BlocklistClientOptions['idFormat']): string {
  if (type === 'user') {
    if (format === 'short-key') return id.length <= 14 ? id : `${id.slice(0, 6)}...${id.slice(-4)}`;
    if (format === 'long-key') return id.length <= 16 ? id : `${id.slice(0, 8)}...${id.slice(-4)}`;
    return id.startsWith('vx1') || id.startsWith('qn1') ? `${id.slice(0, 8)}...${id.slice(-4)}` : id.slice(0, 12);
  }
  if (id.startsWith('sha256:')) return `${id.slice(0, 15)}...${id.slice(-8)}`;
  if (format !== 'address' && id.startsWith('sp1')) return `${id.slice(0, 8)}...${id.slice(-6)}`;
  if (id.length > 20) return `${id.slice(0, 10)}...${id.slice(-8)}`;
  return id;
}
