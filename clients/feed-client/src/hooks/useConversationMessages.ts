// The messages of one private conversation, read with the space key this
// device keeps: a polled read of the feed's own, since the node sends no
// events for closed spaces. Bodies that do not open show as unreadable.
import { decryptWithSpaceKey, errorMessage, isPrivateEncrypted, stripTitleSeparator, useNodePoll, useNodeQueryClient, useRpc, type ContentResult } from 'korvalent-frontend';
import { useCallback, useMemo } from 'react';

/** How often an open conversation looks for new messages. */
export const CONVERSATION_POLL_MS = 10_000;

export interface ShownMessage {
  id: string;
  author: string;
  createdAt: number;
  /** Null: the body did not open with the key. */
  text: string | null;
  pending: boolean;
}

async function openMessages(items: readonly ContentResult[], key: Uint8Array): Promise<ShownMessage[]> {
  const shown = await Promise.all(
    items.map(async (item) => {
      const envelope = stripTitleSeparator(item.body ?? '');
      const text = isPrivateEncrypted(envelope) ? await decryptWithSpaceKey(envelope, key) : null;
      return { id: item.content_id, author: item.author_id, createdAt: item.created_at, text, pending: item.pending === true };
    }),
  );
  return shown.sort((a, b) => a.createdAt - b.createdAt);
}

export interface ConversationMessages {
  /** Null until a read has succeeded. */
  messages: ShownMessage[] | null;
  /** The last read's failure, until one succeeds. */
  error: string | null;
  /** Reads again now; resolves once the answer is in. */
  reload(): Promise<void>;
}

/** `reader`: whose key store `key` came from, so that another identity's answer is never shown. */
export function useConversationMessages(spaceId: string, key: Uint8Array | null, reader: string | null): ConversationMessages {
  const { rpc, connected } = useRpc();
  const client = useNodeQueryClient();
  const queryKey = useMemo(() => ['node', 'feed', 'conversation', spaceId, reader ?? ''], [spaceId, reader]);
  const read = useMemo(
    () =>
      rpc && connected && key && spaceId
        ? async () => openMessages((await rpc.call('list_space_content', { space_id: spaceId, limit: 100, offset: 0, sort: 'recent' }))?.items ?? [], key)
        : undefined,
    [rpc, connected, key, spaceId],
  );
  const query = useNodePoll<ShownMessage[]>({ queryKey, queryFn: read, intervalMs: CONVERSATION_POLL_MS });
  const reload = useCallback(() => client.refetchQueries({ queryKey, exact: true }), [client, queryKey]);
  return {
    messages: query.data ?? null,
    error: query.error ? errorMessage(query.error, 'Failed to load messages') : null,
    reload,
  };
}
