// A thread's replies, every one of them. The node answers `get_replies` a
// page at a time (at most 500 replies an answer), so a view that shows a
// whole thread or channel reads it page after page, oldest first, until the
// node's count is reached or a page comes back short.
import type { NodeCaller } from '../rpc/nodeMethods';
import type { RpcGetRepliesResult } from '../types/node';

/** The most replies the node gives in one answer. */
export const REPLIES_PAGE_LIMIT = 500;

export async function readEveryReply(rpc: NodeCaller, contentId: string): Promise<RpcGetRepliesResult> {
  const first = await rpc.call('get_replies', { content_id: contentId, limit: REPLIES_PAGE_LIMIT, offset: 0 });
  const replies = [...(first?.replies ?? [])];
  let page = first?.replies?.length ?? 0;
  // Replies that arrive meanwhile come last in this order, so the offsets
  // read so far stay where they were.
  while (page === REPLIES_PAGE_LIMIT && replies.length < (first?.total_count ?? 0)) {
    const next = await rpc.call('get_replies', { content_id: contentId, limit: REPLIES_PAGE_LIMIT, offset: replies.length });
    page = next?.replies?.length ?? 0;
    replies.push(...(next?.replies ?? []));
  }
  return { ...first, replies, total_count: Math.max(first?.total_count ?? 0, replies.length) };
}
