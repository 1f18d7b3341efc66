// Small readings of node records that several clients share.
import type { ContentResult } from '../types/node';

/** A post: typed "Post", or without parent and not typed "Reply". */
export function isPostItem(item: Pick<ContentResult, 'content_type' | 'parent_id'>): boolean {
  if (item.content_type === 'Post') return true;
  return !item.parent_id && item.content_type !== 'Reply';
}

/**
 * Unix seconds from a time that may be seconds or milliseconds: values above
 * 10^12 can only be milliseconds (that many seconds is ~33,000 years away).
 */
export function toUnixSeconds(value: number): number {
  return value > 1_000_000_000_000 ? Math.floor(value / 1000) : value;
}
