// The forum's view of the node's search hits. The hits are read loosely:
// every field may be missing or of the wrong kind, and a hit that cannot be
// routed is still shown, without a link. Ids from the search index come
// without "sha256:", so every content id is put in the routed form here.
import { sameSpaceId, toContentId, UNTITLED } from 'korvalent-frontend';

import { findChannel, type ChannelsBySpace } from './channels';
import { formatRelativeTime } from './time';

export const SEARCH_LIMIT = 50;
const EXCERPT_MAX = 200;
const TITLE_MAX = 80;
const SPACE_ID_SHOWN = 12;

export interface SearchHit {
  id?: unknown;
  type?: unknown;
  data?: unknown;
}

export interface SearchAnswer {
  results: SearchHit[];
  total: number;
}

export type SearchCardKind = 'space' | 'thread' | 'reply' | 'user' | 'channel' | 'message';

export interface SearchCard {
  key: string;
  kind: SearchCardKind;
  /** The route the card opens; null when the hit lacks what the route needs. */
  href: string | null;
  title: string;
  excerpt: string;
  /** Further facts, in the order they are shown. */
  meta: string[];
  /** A chat channel, or a message in one: opened in the chat, not here. */
  chat?: { spaceId: string; channelId: string };
}

/** Where a space's name comes from when the hit is not a space itself. */
export interface NamedSpace {
  id: string;
  name: string;
}

/** The node's answer with only what the page can use; anything else reads as no results. */
export function readSearchAnswer(answer: unknown): SearchAnswer {
  if (!answer || typeof answer !== 'object') return { results: [], total: 0 };
  const { results, total } = answer as { results?: unknown; total?: unknown };
  const hits = Array.isArray(results) ? results.filter((r): r is SearchHit => typeof r === 'object' && r !== null) : [];
  return { results: hits, total: typeof total === 'number' && Number.isFinite(total) ? total : hits.length };
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

export function counted(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

export function cut(value: string, max: number): string {
  return value.length > max ? `${value.slice(0, max)}...` : value;
}

/** A post's body as the node keeps it, title + "\n\n" + body, without the title. */
function bodyOf(title: string, body: string): string {
  return title && body.startsWith(`${title}\n\n`) ? body.slice(title.length + 2) : body;
}

const WEEK = 604_800;

/** A hit's age (`createdAt` in UNIX seconds); a week or more reads as the local date. */
export function searchAge(createdAt: number, nowMs: number = Date.now()): string {
  if (Math.floor(nowMs / 1000) - createdAt < WEEK) return formatRelativeTime(createdAt, nowMs);
  return new Date(createdAt * 1000).toLocaleDateString();
}

function spaceLabel(spaceId: string, spaceName: string, spaces: readonly NamedSpace[]): string {
  const listed = spaces.find((s) => sameSpaceId(s.id, spaceId));
  if (listed?.name) return listed.name;
  if (spaceName) return spaceName;
  return spaceId ? `${spaceId.slice(0, SPACE_ID_SHOWN)}...` : '';
}

// An id from the answer is one path segment whatever it holds; the colon of
// "sha256:" stays readable, as the forum's own routes write it.
const segment = (id: string) => encodeURIComponent(id).replace(/%3A/gi, ':');

/**
 * The card of one hit, in the node's order; `index` keeps keys unique when
 * ids are missing. `channels`: the chat's channels the forum knows of.
 */
export function searchCard(
  hit: SearchHit,
  index: number,
  spaces: readonly NamedSpace[],
  nowMs: number = Date.now(),
  channels: ChannelsBySpace = new Map(),
): SearchCard {
  const data = (hit.data && typeof hit.data === 'object' ? hit.data : {}) as Record<string, unknown>;
  const id = text(hit.id);
  const key = `${index}:${id}`;
  const type = text(hit.type);

  if (type === 'space') {
    const spaceId = text(data.spaceId) || id;
    return {
      key,
      kind: 'space',
      href: spaceId ? `/spaces/${segment(spaceId)}` : null,
      title: text(data.name) || 'Unnamed Space',
      excerpt: cut(text(data.description), EXCERPT_MAX),
      meta: [counted(count(data.threadCount), 'thread', 'threads')],
    };
  }

  if (type === 'user') {
    const userId = text(data.identityId) || id;
    return {
      key,
      kind: 'user',
      href: userId ? `/profile/${segment(userId)}` : null,
      title: text(data.displayName) || (userId ? `${userId.slice(0, SPACE_ID_SHOWN)}...` : 'Unnamed user'),
      excerpt: cut(text(data.bio), EXCERPT_MAX),
      meta: [counted(count(data.postCount), 'post', 'posts')],
    };
  }

  // Threads, replies and any type this page does not know draw a thread card.
  const spaceId = text(data.spaceId);
  const contentId = text(data.contentId) || id;
  const title = text(data.title);
  const body = bodyOf(title, text(data.body));
  const reply = type === 'reply';
  let href: string | null = null;
  if (spaceId && contentId) {
    const threadId = text(data.threadId);
    if (!reply) href = `/spaces/${segment(spaceId)}/thread/${segment(toContentId(contentId))}`;
    // A reply opens its thread at that reply; without its thread it cannot be opened.
    else if (threadId) {
      href = `/spaces/${segment(spaceId)}/thread/${segment(toContentId(threadId))}/reply/${segment(toContentId(contentId))}`;
    }
  }
  const inSpace = spaceLabel(spaceId, text(data.spaceName), spaces);
  // A channel is the thread of its messages.
  const channelId = reply ? text(data.threadId) : contentId;
  const channel = channelId ? findChannel(channels, toContentId(channelId)) : null;
  if (channel) return chatCard(key, reply, channel, body, inSpace, age(data.createdAt, nowMs));
  const meta = [inSpace].filter(Boolean);
  if (!reply) meta.push(counted(count(data.replyCount), 'reply', 'replies'));
  const when = age(data.createdAt, nowMs);
  if (when) meta.push(when);
  return {
    key,
    kind: reply ? 'reply' : 'thread',
    href,
    title: title || cut(body || UNTITLED, TITLE_MAX),
    // A body that already names the card whole is not shown twice.
    excerpt: title || body.length > TITLE_MAX ? cut(body, EXCERPT_MAX) : '',
    meta,
  };
}

function age(createdAt: unknown, nowMs: number): string | null {
  return typeof createdAt === 'number' && Number.isFinite(createdAt) && createdAt > 0 ? searchAge(createdAt, nowMs) : null;
}

/** A chat channel, or a message in one: named as such, and handed to the chat. */
function chatCard(
  key: string,
  message: boolean,
  channel: { id: string; name: string; spaceId: string },
  body: string,
  inSpace: string,
  when: string | null,
): SearchCard {
  const meta = [message ? `#${channel.name}` : '', inSpace, message ? (when ?? '') : ''].filter(Boolean);
  return {
    key,
    kind: message ? 'message' : 'channel',
    href: null,
    title: message ? cut(body || UNTITLED, TITLE_MAX) : `#${channel.name}`,
    excerpt: message && body.length > TITLE_MAX ? cut(body, EXCERPT_MAX) : '',
    meta,
    chat: { spaceId: channel.spaceId, channelId: channel.id },
  };
}
