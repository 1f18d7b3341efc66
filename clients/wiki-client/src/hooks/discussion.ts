// The talk below a wiki page: every reply below the page itself, read each
// time the page is shown (comments are sent with the wiki's writes). Reading
// the page's own replies, not the namespace's newest, finds a comment however
// much the rest of the namespace has been written since.
import { useNodeRead, useRpc, type NodeRead, type RpcReplyInfo } from 'korvalent-frontend';

import { fetchReplies } from '../lib/content';

export function useDiscussionReplies(pageId: string): NodeRead<RpcReplyInfo[]> {
  const { rpc, connected } = useRpc();
  return useNodeRead<RpcReplyInfo[]>({
    queryKey: ['node', 'wiki', 'discussion', pageId],
    read: rpc ? () => fetchReplies(rpc, pageId, false) : undefined,
    ready: Boolean(rpc && connected && pageId),
    freshMs: 0,
    onMount: 'read',
  });
}
