// The finding and messaging side of the feed, as plain functions: the active
// authors gathered from recent content, search matches, relative times, and
// which private spaces are conversations and what their rows are called.
import { SpaceClass, spaceClassOf, spaceIdToHex, truncateKey, userIdKey, type ContentResult } from 'korvalent-frontend';

export const CONTENT_PER_SPACE = 50;
export const MAX_SPACES = 10;
export const MAX_AUTHORS = 30;

export interface ActiveAuthor {
  /** The author id as the content lists it. */
  userPk: string;
  displayName?: string;
  postCount: number;
  /** Unix seconds of the author's newest item. */
  lastActive: number;
  spaceCount: number;
}

/**
 * Counts the authors of the items read from each space. `exclude` (the own
 * identity) is compared by key, so an address and a hex key of the same
 * identity match.
 */
export function gatherAuthors(
  perSpace: ReadonlyArray<{ spaceId: string; items: ReadonlyArray<Pick<ContentResult, 'author_id' | 'created_at' | 'display_name'>> }>,
  exclude?: string | null,
): ActiveAuthor[] {
  const excluded = exclude ? userIdKey(exclude) : null;
  const byKey = new Map<string, ActiveAuthor & { spaces: Set<string> }>();
  for (const { spaceId, items } of perSpace) {
    for (const item of items) {
      const author = item.author_id;
      if (!author) continue;
      const key = userIdKey(author);
      if (key === excluded) continue;
      let entry = byKey.get(key);
      if (!entry) {
        entry = { userPk: author, postCount: 0, lastActive: 0, spaceCount: 0, spaces: new Set() };
        byKey.set(key, entry);
      }
      entry.postCount += 1;
      entry.lastActive = Math.max(entry.lastActive, Math.floor(item.created_at / 1000));
      entry.spaces.add(spaceId);
      if (!entry.displayName && item.display_name) entry.displayName = item.display_name;
    }
  }
  return [...byKey.values()]
    .map(({ spaces, ...a }) => ({ ...a, spaceCount: spaces.size }))
    .sort((a, b) => b.postCount - a.postCount || b.lastActive - a.lastActive)
    .slice(0, MAX_AUTHORS);
}

/** Seconds elapsed as this page words it: up to weeks, fractions dropped. */
export function ageText(elapsedSeconds: number): string {
  const d = Math.max(0, elapsedSeconds);
  if (d < 60) return 'just now';
  if (d < 3_600) return `${Math.floor(d / 60)}m ago`;
  if (d < 86_400) return `${Math.floor(d / 3_600)}h ago`;
  if (d < 604_800) return `${Math.floor(d / 86_400)}d ago`;
  return `${Math.floor(d / 604_800)}w ago`;
}

export const secondsAgo = (seconds: number, nowMs: number = Date.now()): string => ageText(Math.floor(nowMs / 1000) - seconds);

export function matches(query: string, ...fields: Array<string | null | undefined>): boolean {
  const q = query.trim().toLowerCase();
  return q === '' || fields.some((f) => !!f && f.toLowerCase().includes(q));
}

export function authorName(author: Pick<ActiveAuthor, 'userPk' | 'displayName'>): string {
  const name = author.displayName?.trim();
  return name || `${author.userPk.slice(0, 10)}...${author.userPk.slice(-4)}`;
}

// --- Conversations ------------------------------------------------------------

export function isDmSpaceId(spaceId: string): boolean {
  const hex = spaceIdToHex(spaceId);
  return hex !== null && spaceClassOf(hex) === SpaceClass.Dm;
}

export interface ConversationRow {
  /** As the node or the key store gave it. */
  spaceId: string;
  label: string;
  memberCount: number | null;
  /** Unix seconds. */
  joinedAt: number | null;
}

interface ListedSpace {
  spaceId: string;
  memberCount?: number;
  /** Unix seconds. */
  joinedAt?: number;
  /** Whatever the node holds as the name; sealed in browser mode, never shown. */
  encryptedName?: string | null;
}

interface KeptKey {
  spaceId: string;
  spaceName?: string;
  /** Milliseconds. */
  joinedAt: number;
}

const idKey = (id: string) => spaceIdToHex(id) ?? id.toLowerCase();

/**
 * The conversations: the private spaces of at most two members or whose
 * name marks two parties, and the direct-message spaces whose key this
 * identity keeps (from its own request or an acceptance). A row is named
 * by the key store, else by the shortened id: what the node holds as the
 * name is ciphertext here.
 */
export function conversationRows(spaces: readonly ListedSpace[], keys: readonly KeptKey[]): ConversationRow[] {
  const kept = new Map(keys.map((k) => [idKey(k.spaceId), k]));
  const rows: ConversationRow[] = [];
  const seen = new Set<string>();
  const label = (id: string) => kept.get(idKey(id))?.spaceName || `Space ${truncateKey(idKey(id))}`;
  for (const s of spaces) {
    const twoParty = (s.memberCount ?? 0) <= 2 || (s.encryptedName ?? '').includes('<>');
    if (!twoParty || seen.has(idKey(s.spaceId))) continue;
    seen.add(idKey(s.spaceId));
    rows.push({ spaceId: s.spaceId, label: label(s.spaceId), memberCount: s.memberCount ?? null, joinedAt: s.joinedAt ?? null });
  }
  for (const k of keys) {
    if (!isDmSpaceId(k.spaceId) || seen.has(idKey(k.spaceId))) continue;
    seen.add(idKey(k.spaceId));
    rows.push({ spaceId: k.spaceId, label: label(k.spaceId), memberCount: 2, joinedAt: Math.floor(k.joinedAt / 1000) });
  }
  return rows;
}
