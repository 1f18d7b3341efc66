// Channels are the top-level posts of a server's space: the title is the
// channel's name, optionally behind a "[Category]" prefix. Unread marks come
// from the time each channel was last opened, kept in local storage, against
// the channel's last activity, so they survive reloads.
import { isPrivateEncrypted, type ContentResult } from 'korvalent-frontend';

export interface Channel {
  id: string;
  name: string;
  type: 'text';
  category?: string;
  isPinned: boolean;
  isEncrypted: boolean;
  unreadCount: number;
  /** Milliseconds (or seconds, as the node gave it). */
  lastMessageAt: number;
}

export const LAST_READ_KEY = 'chat-channel-last-read';
export const DEFAULT_CATEGORY = 'TEXT CHANNELS';
const SEPARATOR = '\n\n';

/** A stored post body without the title and blank line the node puts before the text. */
export function bodyWithoutTitle(title: string | null | undefined, body: string | null | undefined): string {
  const text = body ?? '';
  const head = `${title ?? ''}${SEPARATOR}`;
  return text.startsWith(head) ? text.slice(head.length) : text;
}

export function isChannelItem(item: Pick<ContentResult, 'content_type' | 'parent_id'>): boolean {
  if (item.content_type === 'Post') return true;
  return !item.parent_id && item.content_type !== 'Reply';
}

/** The channel's title: its own, else the first line of its text, else "Untitled". */
export function channelTitle(item: Pick<ContentResult, 'title' | 'body'>): string {
  if (item.title) return item.title;
  const first = bodyWithoutTitle(item.title, item.body).split('\n')[0]?.trim();
  return first || 'Untitled';
}

export function splitCategory(title: string): { name: string; category?: string } {
  const m = /^\[([^\]]*)\]\s*/.exec(title);
  if (!m) return { name: title };
  return { name: title.slice(m[0].length), category: m[1]!.toUpperCase() };
}

export const toMillis = (t: number) => (t < 1e12 ? t * 1000 : t);

export type LastReadMap = Record<string, number>;

export function readLastRead(storage: Pick<Storage, 'getItem'> | null = safeStorage()): LastReadMap {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(LAST_READ_KEY) ?? '{}');
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as LastReadMap) : {};
  } catch {
    return {};
  }
}

export function markChannelRead(channelId: string, now = Date.now(), storage: Storage | null = safeStorage()): void {
  try {
    const map = readLastRead(storage);
    map[channelId] = now;
    storage?.setItem(LAST_READ_KEY, JSON.stringify(map));
  } catch {
    // The badge clears in memory all the same.
  }
}

function safeStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export const ENCRYPTED_CHANNEL_NAME = '🔒 encrypted';

/**
 * The channels of one listing, newest activity first, marked against the
 * last-read map. A private server's names arrive sealed: `opened` holds
 * those this page has decrypted, by sealed text; one not yet opened stays
 * sealed (isEncrypted) and is never read as a "[Category]" prefix.
 */
export function channelsFromItems(
  items: readonly ContentResult[],
  lastRead: LastReadMap,
  now = Date.now(),
  opened: ReadonlyMap<string, string> = new Map(),
): Channel[] {
  return items
    .filter(isChannelItem)
    .map((item) => {
      const title = channelTitle(item);
      const sealed = isPrivateEncrypted(title);
      const plain = sealed ? opened.get(title) : title;
      const { name, category } = plain === undefined ? { name: ENCRYPTED_CHANNEL_NAME, category: undefined } : splitCategory(plain);
      const lastMessageAt = item.last_engagement || item.created_at || now;
      const channel: Channel = {
        id: item.content_id,
        name,
        type: 'text',
        isPinned: false,
        isEncrypted: sealed,
        unreadCount: toMillis(lastMessageAt) > (lastRead[item.content_id] ?? 0) ? 1 : 0,
        lastMessageAt,
      };
      if (category !== undefined) channel.category = category;
      return channel;
    })
    .sort((a, b) => toMillis(b.lastMessageAt) - toMillis(a.lastMessageAt));
}

/** The sealed channel names of a listing. */
export function sealedTitles(items: readonly ContentResult[]): string[] {
  return items.filter(isChannelItem).map(channelTitle).filter(isPrivateEncrypted);
}

/** The name as the sidebar shows it: "frontend-chat". */
export function channelDisplayName(name: string): string {
  if (name === ENCRYPTED_CHANNEL_NAME) return name;
  return name
    .toLowerCase()
    .replace(/[^a-z0-9\-_\s]/g, '')
    .replace(/\s+/g, '-')
    .slice(0, 32);
}

export function channelCategory(channel: Pick<Channel, 'name' | 'category'>): string {
  if (channel.category) return channel.category;
  const bracket = /^\[([^\]]*)\]/.exec(channel.name);
  if (bracket) return bracket[1]!;
  const slash = /^([^/]+)\//.exec(channel.name);
  if (slash && slash[1]!.trim()) return slash[1]!.trim();
  return DEFAULT_CATEGORY;
}

/** Categories with "INFORMATION" first, then by name; channels newest first inside each. */
export function groupChannels(channels: readonly Channel[]): [string, Channel[]][] {
  const groups = new Map<string, Channel[]>();
  for (const c of channels) {
    const cat = channelCategory(c);
    groups.set(cat, [...(groups.get(cat) ?? []), c]);
  }
  return [...groups.entries()]
    .sort(([a], [b]) => (a === 'INFORMATION' ? -1 : b === 'INFORMATION' ? 1 : a.localeCompare(b)))
    .map(([cat, list]) => [cat, [...list].sort((x, y) => toMillis(y.lastMessageAt) - toMillis(x.lastMessageAt))]);
}
