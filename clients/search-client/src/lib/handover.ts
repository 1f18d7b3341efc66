// Where a result opens: the forum's page for it, through the shell inside
// the desktop app, or the forum's address when the client runs alone.
import { CONTENT_ID_PREFIX, fetchContent, type NodeCaller } from 'korvalent-frontend';

export type HandoverKind = 'space' | 'post' | 'user';


const withPrefix = (id: string): string => (id.startsWith(CONTENT_ID_PREFIX) ? id : CONTENT_ID_PREFIX + id);

/** An id as one path segment: encoded, with the characters a segment may hold as they are (":" of "sha256:"). */
export const segmentOf = (id: string): string => encodeURIComponent(id).replace(/%3A/gi, ':').replace(/%40/g, '@');

/** One path segment as written in the address, decoded; null when it is not one. */
function segment(raw: string): string | null {
  try {
    const id = decodeURIComponent(raw);
    return id && !id.includes('/') ? id : null;
  } catch {
    return null;
  }
}

/**
 * Where a hand-over route leads in the forum: a forum path, or a post whose
 * space (and, for a reply, thread) the node must first be asked for, since
 * the forum opens threads only within their space. Null for a path that
 * names nothing.
 */
export type HandoverTarget = { kind: HandoverKind; path: string } | { kind: HandoverKind; contentId: string };

export function handoverTarget(pathname: string, spaceParam: string | null): HandoverTarget | null {
  const [, route, raw, ...rest] = pathname.split('/');
  if (raw === undefined || rest.length > 0) return null;
  const id = segment(raw);
  if (!id) return null;
  const space = spaceParam?.trim() || null;
  switch (route) {
    case 'space':
      return { kind: 'space', path: `/spaces/${segmentOf(id)}` };
    case 'thread':
      return space
        ? { kind: 'post', path: `/spaces/${segmentOf(space)}/thread/${segmentOf(withPrefix(id))}` }
        : { kind: 'post', contentId: withPrefix(id) };
    case 'post':
      return { kind: 'post', contentId: withPrefix(id) };
    case 'user':
    case 'profile':
      return { kind: 'user', path: `/profile/${segmentOf(id)}` };
    default:
      return null;
  }
}

const MAX_PARENT_STEPS = 64;

/** The forum path of a post or reply: its thread in its space, as the node knows them. */
export async function contentPath(rpc: NodeCaller, contentId: string): Promise<string> {
  let item = await fetchContent(rpc, contentId);
  for (let step = 0; item.content_type === 'Reply' && item.parent_id && step < MAX_PARENT_STEPS; step++) {
    item = await fetchContent(rpc, item.parent_id);
  }
  if (item.content_type === 'Reply') throw new Error('The thread of this reply was not found');
  const space = item.space_id_bech32 || item.space_id;
  return `/spaces/${segmentOf(space)}/thread/${segmentOf(item.content_id)}`;
}

/** The hand-over view's text for a kind. */
export function handoverLabel(kind: HandoverKind): string {
  return kind === 'user' ? 'profile' : kind;
}

/** The result links of the cards: the hand-over routes, ids encoded. */
const enc = encodeURIComponent;
export const resultLinks = {
  thread: (threadId: string, spaceId: string) => `/thread/${segmentOf(threadId)}?space=${enc(spaceId)}`,
  reply: (threadId: string, spaceId: string, replyId: string) =>
    `/thread/${segmentOf(threadId)}?space=${enc(spaceId)}#reply-${enc(replyId)}`,
  space: (spaceId: string) => `/space/${segmentOf(spaceId)}`,
  user: (identityId: string) => `/user/${segmentOf(identityId)}`,
};

const BASE_KEY = 'search-forum-address';

/**
 * The forum's address for a search client running alone in a browser: a
 * setting (stored in this browser), else the build's
 * VITE_KORVALENT_FORUM_URL, else none. No development address is assumed.
 */
export function handoverBase(storage: Pick<Storage, 'getItem'> | null = safeStorage()): string | null {
  const stored = storage?.getItem(BASE_KEY)?.trim();
  const built = (import.meta.env.VITE_KORVALENT_FORUM_URL as string | undefined)?.trim();
  const base = stored || built || '';
  return isHttpAddress(base) ? base.replace(/\/+$/, '') : null;
}

export function setHandoverBase(address: string, storage: Pick<Storage, 'setItem' | 'removeItem'> | null = safeStorage()): boolean {
  const value = address.trim();
  if (!value) {
    storage?.removeItem(BASE_KEY);
    return true;
  }
  if (!isHttpAddress(value)) return false;
  storage?.setItem(BASE_KEY, value);
  return true;
}

function isHttpAddress(text: string): boolean {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

function safeStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}
