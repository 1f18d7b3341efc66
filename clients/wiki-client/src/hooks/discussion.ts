// The talk below a wiki page: the namespace's replies, read each time the
// page is shown (comments are sent with the wiki's writes).
import { useNodeRead, useRpc, type ContentResult, type NodeRead } from 'korvalent-frontend';

import { DISCUSSION_LIMIT } from '../lib/discussion';

const replyListing = (spaceId: string) => ({ space_id: spaceId, content_type: 'Reply' as const, limit: DISCUSSION_LIMIT, offset: 0, sort: 'recent' as const });

/** Every reply in the namespace, of which the page's discussion is a part. */
export function useDiscussionReplies(namespaceId: string): NodeRead<{ items?: ContentResult[] }> {
  const { rpc, connected } = useRpc();
  return useNodeRead<{ items?: ContentResult[] }>({
    queryKey: ['node', 'wiki', 'discussion', namespaceId],
    read: rpc ? () => rpc.call('list_space_content', replyListing(namespaceId)) : undefined,
    ready: Boolean(rpc && connected && namespaceId),
    freshMs: 0,
    onMount: 'read',
  });
}
