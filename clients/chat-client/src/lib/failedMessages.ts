// Messages of open servers that failed to go out, kept in local storage so
// that a reload still shows them in their place, to send again or delete.
// Unreadable or foreign entries count as none; write failures are ignored.
import type { Message } from './messages';

export const FAILED_MESSAGES_KEY = 'chat-failed-messages';

interface StoredFailure {
  pendingId: string;
  channelId: string;
  authorId: string;
  content: string;
  createdAt: number;
}

const isStored = (v: unknown): v is StoredFailure => {
  const o = v as Partial<StoredFailure> | null;
  return (
    typeof o === 'object' &&
    o !== null &&
    typeof o.pendingId === 'string' &&
    typeof o.channelId === 'string' &&
    typeof o.authorId === 'string' &&
    typeof o.content === 'string' &&
    typeof o.createdAt === 'number'
  );
};

export function readFailedEntries(): Message[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(FAILED_MESSAGES_KEY) ?? '[]');
    if (!Array.isArray(parsed)) return [];
    return parsed.filter(isStored).map((f) => ({
      id: f.pendingId,
      pendingId: f.pendingId,
      channelId: f.channelId,
      authorId: f.authorId,
      content: f.content,
      createdAt: f.createdAt,
      status: 'failed',
      reactions: [],
      isPinned: false,
    }));
  } catch {
    return [];
  }
}

export function writeFailedEntries(entries: readonly Message[]): void {
  const stored: StoredFailure[] = entries
    .filter((m) => m.status === 'failed' && m.pendingId && m.channelId)
    .map((m) => ({ pendingId: m.pendingId!, channelId: m.channelId!, authorId: m.authorId, content: m.content, createdAt: m.createdAt }));
  try {
    if (stored.length === 0) localStorage.removeItem(FAILED_MESSAGES_KEY);
    else localStorage.setItem(FAILED_MESSAGES_KEY, JSON.stringify(stored));
  } catch {
    // Storage full or refused: the entries still show for this page's life.
  }
}
