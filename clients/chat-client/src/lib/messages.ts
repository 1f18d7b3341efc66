// One channel's stream: the channel's own post pinned first, its replies
// after, oldest first, and the entries this page is still sending.
import type { ContentResult, MediaRef, RpcReplyInfo } from 'korvalent-frontend';

import { bodyWithoutTitle } from './channels';

export interface ChatMediaRef {
  mediaHash: string;
  mediaType: string;
  sizeBytes: number;
}

export type MessageStatus = 'sending' | 'sent' | 'failed';

export interface Message {
  id: string;
  authorId: string;
  authorName?: string;
  content: string;
  /** Unix seconds. */
  createdAt: number;
  status: MessageStatus;
  reactions: never[];
  isPinned: boolean;
  mediaRefs?: ChatMediaRef[];
  /** A pending entry's first id; its `id` becomes the node's once confirmed. */
  pendingId?: string;
  /** A pending entry's channel: it shows there only. */
  channelId?: string;
  /** A pending entry's images, kept so that a failed entry can be sent again. */
  files?: readonly File[];
}

const toSeconds = (ms: number | null | undefined, now: number) =>
  typeof ms === 'number' && Number.isFinite(ms) ? Math.floor(ms / 1000) : Math.floor(now / 1000);

function mediaOf(refs: readonly MediaRef[] | undefined): ChatMediaRef[] | undefined {
  if (!refs || refs.length === 0) return undefined;
  return refs.map((r) => ({ mediaHash: r.media_hash, mediaType: r.media_type, sizeBytes: r.size_bytes }));
}

/** The channel's post as its pinned first message, or null when it carries nothing to show. */
export function postMessage(post: ContentResult, now = Date.now()): Message | null {
  const title = post.title ?? '';
  // The node keeps the title before the text; shown once.
  const body = bodyWithoutTitle(post.title, post.body);
  const media = mediaOf(post.media_refs);
  if (!title && !body && !media) return null;
  const message: Message = {
    id: post.content_id,
    authorId: post.author_id,
    content: title ? `${title}\n\n${body}` : body,
    createdAt: toSeconds(post.created_at, now),
    status: 'sent',
    reactions: [],
    isPinned: true,
  };
  if (media) message.mediaRefs = media;
  return message;
}

export function replyMessage(reply: RpcReplyInfo, now = Date.now()): Message {
  const message: Message = {
    id: reply.content_id,
    authorId: reply.author_id,
    content: reply.body ?? '',
    createdAt: toSeconds(reply.created_at, now),
    status: 'sent',
    reactions: [],
    isPinned: false,
  };
  if (reply.display_name) message.authorName = reply.display_name;
  const media = mediaOf(reply.media_refs);
  if (media) message.mediaRefs = media;
  return message;
}

/** Post first, then replies as returned; a stable sort keeps that order among equal times. Ids appear once. */
export function buildStream(post: ContentResult | null, replies: readonly RpcReplyInfo[], now = Date.now()): Message[] {
  const all: Message[] = [];
  const seen = new Set<string>();
  const pinned = post ? postMessage(post, now) : null;
  for (const m of [...(pinned ? [pinned] : []), ...replies.map((r) => replyMessage(r, now))]) {
    if (seen.has(m.id)) continue;
    seen.add(m.id);
    all.push(m);
  }
  return all.sort((a, b) => a.createdAt - b.createdAt);
}

/** How long before a pending entry was made a fetched copy may have been stamped (clocks differ). */
const SAME_MESSAGE_SLACK_S = 120;

/**
 * The fetched messages and the pending entries that are not among them: a
 * failed entry in time order among the fetched (it keeps its place as later
 * messages come in; fetched ones first among equal times), the others after
 * them all. An entry confirmed with an id
 * the list holds, or one still being sent whose text and author a fetched
 * message repeats (the node's event can outrun the submission's answer), is
 * shown once, as the fetched copy.
 */
export function mergeStream(fetched: readonly Message[], pending: readonly Message[]): Message[] {
  const ids = new Set(fetched.map((m) => m.id));
  const claimed = new Set<string>();
  const shown: Message[] = [];
  for (const entry of pending) {
    if (ids.has(entry.id)) continue;
    if (entry.status === 'sending') {
      const twin = fetched.find(
        (m) =>
          !claimed.has(m.id) &&
          !m.isPinned &&
          m.authorId === entry.authorId &&
          m.content === entry.content &&
          m.createdAt >= entry.createdAt - SAME_MESSAGE_SLACK_S,
      );
      if (twin) {
        claimed.add(twin.id);
        continue;
      }
    }
    shown.push(entry);
  }
  // Entries still on their way (or just confirmed) stay last, where the reader sent them.
  const placed = [...fetched, ...shown.filter((m) => m.status === 'failed')].sort((a, b) => a.createdAt - b.createdAt);
  return [...placed, ...shown.filter((m) => m.status !== 'failed')];
}

export const GROUP_WINDOW_S = 300;

/** Runs of one author, each message less than five minutes after the one before. */
export function groupMessages(messages: readonly Message[]): Message[][] {
  const groups: Message[][] = [];
  for (const m of messages) {
    const group = groups[groups.length - 1];
    const prev = group?.[group.length - 1];
    if (group && prev && prev.authorId === m.authorId && m.createdAt - prev.createdAt < GROUP_WINDOW_S) group.push(m);
    else groups.push([m]);
  }
  return groups;
}

export function searchMessages(messages: readonly Message[], query: string): Message[] {
  const q = query.toLowerCase();
  if (!q) return [...messages];
  return messages.filter(
    (m) => m.content.toLowerCase().includes(q) || m.authorId.toLowerCase().includes(q) || (m.authorName ?? '').toLowerCase().includes(q),
  );
}

export function newPendingId(now = Date.now()): string {
  return `pending-${now}-${Math.random().toString(36).slice(2, 9)}`;
}
