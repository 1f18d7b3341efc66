// The local list of direct-message conversations a client keeps: its
// entries, their storage, the operations on them and the merge of the
// node's list of conversations into them. Keys are compared in lower case
// throughout: the node lists them in lower case while a user may have typed
// (or another client stored) the same key in upper case.
import type { DmConversationInfo } from '../types/node';
import { recipientKeyOf } from '../privateSpaces/privateSpaces';

export type DmStatus = 'pending_sent' | 'pending_received' | 'active';

export interface DmEntry {
  /** The other party: a key in hex (or what was typed, for an old entry). */
  otherPk: string;
  /** The DM space id as the node gave it; empty while it has none. */
  spaceId: string;
  status: DmStatus;
  /** Milliseconds. */
  createdAt: number;
  /** Milliseconds. */
  lastActivity?: number;
  unreadCount: number;
}

export const sameDmKey = (a: string, b: string): boolean => a.trim().toLowerCase() === b.trim().toLowerCase();

const STATUSES: readonly DmStatus[] = ['pending_sent', 'pending_received', 'active'];

function isEntry(value: unknown): value is DmEntry {
  const e = value as Partial<DmEntry> | null;
  return (
    typeof e === 'object' &&
    e !== null &&
    typeof e.otherPk === 'string' &&
    typeof e.spaceId === 'string' &&
    STATUSES.includes(e.status as DmStatus) &&
    typeof e.createdAt === 'number' &&
    typeof e.unreadCount === 'number'
  );
}

/** The stored list; anything unreadable counts as empty (and malformed entries are dropped). */
export function readDmRegistry(storageKey: string, storage: Pick<Storage, 'getItem'> | null = globalStorage()): DmEntry[] {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(storageKey) ?? 'null');
    return Array.isArray(parsed) ? parsed.filter(isEntry) : [];
  } catch {
    return [];
  }
}

export function writeDmRegistry(storageKey: string, entries: readonly DmEntry[], storage: Pick<Storage, 'setItem'> | null = globalStorage()): void {
  try {
    storage?.setItem(storageKey, JSON.stringify(entries));
  } catch {
    // A full or closed store loses the change; the node's list brings it back.
  }
}

function globalStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export type DmEntryChange = Partial<DmEntry> & Pick<DmEntry, 'otherPk'>;

/** Merges `change` into the entry of the same other party, or appends a new entry. */
export function upsertDm(entries: readonly DmEntry[], change: DmEntryChange): DmEntry[] {
  const at = entries.findIndex((e) => sameDmKey(e.otherPk, change.otherPk));
  if (at < 0) {
    const fresh: DmEntry = { spaceId: '', status: 'pending_sent', createdAt: Date.now(), unreadCount: 0, ...change };
    return [...entries, fresh];
  }
  const next = [...entries];
  next[at] = { ...entries[at]!, ...change, otherPk: entries[at]!.otherPk };
  return next;
}

export function removeDmEntry(entries: readonly DmEntry[], otherPk: string): DmEntry[] {
  return entries.filter((e) => !sameDmKey(e.otherPk, otherPk));
}

export function markDmRead(entries: readonly DmEntry[], spaceId: string): DmEntry[] {
  return entries.map((e) => (e.spaceId && sameDmKey(e.spaceId, spaceId) && e.unreadCount !== 0 ? { ...e, unreadCount: 0 } : e));
}

export function findDmBySpace(entries: readonly DmEntry[], spaceId: string): DmEntry | null {
  return entries.find((e) => e.spaceId !== '' && sameDmKey(e.spaceId, spaceId)) ?? null;
}

export interface DmView {
  /** Newest activity first. */
  dms: DmEntry[];
  pendingReceived: DmEntry[];
  pendingSent: DmEntry[];
  activeDms: DmEntry[];
  totalUnread: number;
}

export function dmView(entries: readonly DmEntry[]): DmView {
  const dms = [...entries].sort((a, b) => (b.lastActivity ?? b.createdAt) - (a.lastActivity ?? a.createdAt));
  return {
    dms,
    pendingReceived: dms.filter((e) => e.status === 'pending_received'),
    pendingSent: dms.filter((e) => e.status === 'pending_sent'),
    activeDms: dms.filter((e) => e.status === 'active'),
    totalUnread: dms.reduce((sum, e) => sum + e.unreadCount, 0),
  };
}

/**
 * The registry after the node's list of conversations: declined ones leave,
 * the others take the node's status (and its space id once it has one).
 * Entries the node no longer lists stay. `changed` says whether to store.
 */
export function mergeDmConversations(
  entries: readonly DmEntry[],
  conversations: readonly DmConversationInfo[],
  now: number = Date.now(),
): { entries: DmEntry[]; changed: boolean } {
  let next: DmEntry[] = [...entries];
  let changed = false;
  for (const c of conversations) {
    if (typeof c?.other !== 'string' || !c.other) continue;
    const entry = next.find((e) => sameDmKey(e.otherPk, c.other)) ?? null;
    if (c.status === 'declined') {
      if (entry) {
        next = removeDmEntry(next, c.other);
        changed = true;
      }
      continue;
    }
    const status: DmStatus = c.status === 'accepted' ? 'active' : c.direction === 'sent' ? 'pending_sent' : 'pending_received';
    const spaceId = typeof c.space_id === 'string' && c.space_id ? c.space_id : '';
    if (entry && entry.status === status && (entry.spaceId !== '' || spaceId === '')) continue;
    const change: DmEntryChange = {
      otherPk: c.other,
      spaceId: spaceId || entry?.spaceId || '',
      status,
      createdAt: entry?.createdAt ?? (Number(c.created_at) > 0 ? Number(c.created_at) * 1000 : now),
      unreadCount: entry?.unreadCount ?? (status === 'pending_received' ? 1 : 0),
    };
    if (entry?.lastActivity !== undefined) change.lastActivity = entry.lastActivity;
    next = upsertDm(next, change);
    changed = true;
  }
  return { entries: next, changed };
}

/** At most 14 characters whole, else the first 8, "..." and the last 4. */
export function truncateAddress(text: string): string {
  return text.length <= 14 ? text : `${text.slice(0, 8)}...${text.slice(-4)}`;
}

/**
 * The other party's key as 64 lower-case hex digits, from a key or a "vx1"
 * address: both sides derive the DM space id from keys, so an address must
 * be decoded first. Null when the text is neither.
 */
export const dmTargetKey = (typed: string): string | null => recipientKeyOf(typed.trim());
