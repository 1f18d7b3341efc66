// The wiki's signed writes, their proof already mined: a new page is a post
// in its namespace, and a revision or a comment is a reply. Each resolves to
// the id the node gave the item.
import { sendPost, sendReply, useRpc, useSignedActionOptions, type PostSubmission, type ReplySubmission } from 'korvalent-frontend';
import { useMemo } from 'react';

export interface WikiWrites {
  post(page: PostSubmission): Promise<string>;
  reply(item: ReplySubmission): Promise<string>;
}

/** Null while there is no connection. */
export function useWikiWrites(): WikiWrites | null {
  const { rpc, connected } = useRpc();
  const signing = useSignedActionOptions();
  return useMemo(
    () =>
      rpc && connected
        ? {
            post: (page: PostSubmission) => sendPost(rpc, page, signing),
            reply: (item: ReplySubmission) => sendReply(rpc, item, signing),
          }
        : null,
    [rpc, connected, signing],
  );
}
