// The server rail's records: which spaces become servers, in which order,
// and how an icon is drawn from a name and an id.
import { spaceIdKey, type RawPrivateSpace, type SpaceSummary } from 'korvalent-frontend';

export interface Server {
  /** The space id in the form the rail keys it by. */
  id: string;
  name: string;
  unreadCount: number;
  hasNotification: boolean;
  /** Public servers: the space's post count. */
  memberCount?: number;
  description?: string;
  isPrivate: boolean;
}

export const SERVER_COLORS = ['#4a90d9', '#5cb85c', '#f0ad4e', '#d9534f', '#9b59b6', '#17a2b8', '#6c757d', '#e83e8c'] as const;

export function serverInitials(name: string): string {
  const parts = name.split(/[\s\-_]+/).filter(Boolean);
  const text = parts.length >= 2 ? `${parts[0]![0]}${parts[1]![0]}` : name.trim().slice(0, 2);
  return text.toUpperCase();
}

export function serverColor(id: string): string {
  let h = 0;
  for (let i = 0; i < id.length; i++) h = (Math.imul(h, 31) + id.charCodeAt(i)) | 0;
  return SERVER_COLORS[Math.abs(h) % SERVER_COLORS.length]!;
}

export const postsText = (count: number) => `${count} ${count === 1 ? 'post' : 'posts'}`;

/**
 * Followed social spaces in listed order, then the private spaces not
 * already among them and not hidden by the user (the node leaves hidden
 * social spaces out of its list itself, but not the user's own private ones).
 */
export function buildRail(
  spaces: readonly SpaceSummary[],
  followed: ReadonlySet<string>,
  privateSpaces: readonly RawPrivateSpace[],
  hidden: readonly string[] = [],
): Server[] {
  const wanted = new Set([...followed].map(spaceIdKey));
  const rail: Server[] = spaces
    .filter((s) => wanted.has(spaceIdKey(s.space_id)))
    .map((s) => ({
      id: s.space_id,
      name: s.name || 'Unnamed space',
      unreadCount: 0,
      hasNotification: false,
      memberCount: s.post_count,
      description: postsText(s.post_count),
      isPrivate: false,
    }));
  const seen = new Set([...rail.map((s) => spaceIdKey(s.id)), ...hidden.map(spaceIdKey)]);
  for (const raw of privateSpaces) {
    const id = raw.space_id_bech32 || raw.space_id;
    if (!id || seen.has(spaceIdKey(id)) || seen.has(spaceIdKey(raw.space_id))) continue;
    seen.add(spaceIdKey(id));
    rail.push({ id, name: raw.name || 'Private channel', unreadCount: 0, hasNotification: false, isPrivate: true });
  }
  return rail;
}

/** The distinct named spaces a user has posted in, in order of first appearance. */
export function seedTargets(postedIn: readonly (string | undefined)[], spaces: readonly SpaceSummary[]): string[] {
  const named = new Map(spaces.filter((s) => s.name).map((s) => [spaceIdKey(s.space_id), s.space_id]));
  const out: string[] = [];
  const seen = new Set<string>();
  for (const id of postedIn) {
    if (!id) continue;
    const key = spaceIdKey(id);
    const listed = named.get(key);
    if (listed && !seen.has(key)) {
      seen.add(key);
      out.push(listed);
    }
  }
  return out;
}

export const seedFlagKey = (publicKey: string) => `chat.followSeeded.v1:${publicKey.toLowerCase()}`;
