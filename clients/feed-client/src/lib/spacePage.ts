// The space page's own rules: a page of twenty, sorted on the client within
// the page the node returned, and the thread card's texts.
import type { Thread } from 'korvalent-frontend';

import { isPrivateCiphertext, stripTitleSeparator } from './postText';

export const PAGE_SIZE = 20;
export type ThreadSort = 'newest' | 'oldest' | 'active' | 'replies';

export const SORT_LABELS: Readonly<Record<ThreadSort, string>> = {
  newest: 'Newest',
  oldest: 'Oldest',
  active: 'Most Active',
  replies: 'Most Replies',
};

const ORDER: Readonly<Record<ThreadSort, (a: Thread, b: Thread) => number>> = {
  newest: (a, b) => b.createdAt - a.createdAt,
  oldest: (a, b) => a.createdAt - b.createdAt,
  active: (a, b) => b.lastEngagement - a.lastEngagement,
  replies: (a, b) => b.replyCount - a.replyCount,
};

export function sortThreads(threads: readonly Thread[], sort: ThreadSort): Thread[] {
  return [...threads].sort(ORDER[sort]);
}

/** A partial last page counts as a page. */
export const pageCount = (total: number) => Math.max(1, Math.ceil(total / PAGE_SIZE));

export interface CardText {
  title: string;
  excerpt: string | null;
}

export const EXCERPT_CHARS = 150;

const cut = (text: string, max: number) => (text.length > max ? `${text.slice(0, max)}...` : text);

/** The card's title and excerpt, from the opened text when there is one. */
export function threadCardText(thread: Thread, opened?: { title: string; body: string }): CardText {
  const sealed = isPrivateCiphertext(thread.content);
  const title = opened?.title || (sealed ? '' : thread.title) || (sealed ? '🔒 Encrypted' : '(Untitled)');
  let excerpt: string | null = null;
  if (opened) excerpt = opened.body;
  else if (!sealed) excerpt = stripTitleSeparator(thread.content);
  return { title, excerpt: excerpt ? cut(excerpt, EXCERPT_CHARS) : null };
}
