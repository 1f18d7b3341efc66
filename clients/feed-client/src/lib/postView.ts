// The small rules of the post page: the stored title separator, shortened
// ids, relative times, blocked replies and their indentation.
import { sameUserId, type Reply } from 'korvalent-frontend';

const SEPARATOR = '\n\n';

/**
 * The body as written: the node keeps a post as title + "\n\n" + body, and
 * a private post as "\n\n" + envelope, so without this the title would show
 * twice. A body that does not start with its title stays whole.
 */
export function bodyWithoutTitle(content: string, title: string): string {
  if (title && content.startsWith(title + SEPARATOR)) return content.slice(title.length + SEPARATOR.length);
  if (content.startsWith(SEPARATOR)) return content.slice(SEPARATOR.length);
  return content;
}

/** Ids of at most 16 characters whole, longer ones as the first 8, "..." and the last 6. */
export function shortId(id: string): string {
  return id.length <= 16 ? id : `${id.slice(0, 8)}...${id.slice(-6)}`;
}

/** Seconds since the epoch, relative to now; a week and older as the local date. */
export function postTime(createdAt: number, now = Date.now()): string {
  const seconds = Math.max(0, Math.floor(now / 1000 - createdAt));
  if (seconds < 60) return 'just now';
  if (seconds < 3_600) return `${Math.floor(seconds / 60)}m ago`;
  if (seconds < 86_400) return `${Math.floor(seconds / 3_600)}h ago`;
  if (seconds < 604_800) return `${Math.floor(seconds / 86_400)}d ago`;
  return new Date(createdAt * 1000).toLocaleDateString();
}

/** Under a day in hours, then days without bound (the space and saved pages). */
export function listTime(createdAt: number, now = Date.now()): string {
  const ms = createdAt < 1e12 ? createdAt * 1000 : createdAt;
  const seconds = Math.max(0, Math.floor((now - ms) / 1000));
  if (seconds < 60) return 'just now';
  if (seconds < 3_600) return `${Math.floor(seconds / 60)}m ago`;
  if (seconds < 86_400) return `${Math.floor(seconds / 3_600)}h ago`;
  return `${Math.floor(seconds / 86_400)}d ago`;
}

/** The tree without blocked replies, each taking everything under it along. */
export function withoutBlocked(replies: readonly Reply[], blocked: (reply: Reply) => boolean): Reply[] {
  return replies.filter((reply) => !blocked(reply)).map((reply) => ({ ...reply, children: withoutBlocked(reply.children, blocked) }));
}

export const MAX_INDENT = 4;

/** Deep replies stop moving right at four steps, so a long thread stays readable. */
export function indentOf(depth: number): number {
  return Math.min(depth, MAX_INDENT);
}

/**
 * "Report" is for other people's posts. Authors come as hex keys or "vx1"
 * addresses, so they are compared in one form.
 */
export function canReport(identityKey: string | null | undefined, author: string): boolean {
  return Boolean(identityKey) && !sameUserId(identityKey, author);
}

export const pluralise = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;
