// A private space's messages: every post of the space, its body opened by
// the node (node mode) or with the locally stored space key, oldest first,
// read at start and then on a timer, one read of the node query cache per
// space and way of opening. Reads never overlap on the timer, and a read
// that finishes after a newer one is dropped, so the list never steps back.
// A message opened once is not opened again.
import {
  bytesToHex,
  decryptWithSpaceKey,
  errorMessage,
  failedLast,
  isPrivateEncrypted,
  nodeKeys,
  stripTitleSeparator,
  useNodeQuery,
  useNodeQueryClient,
  useRpc,
  type NodeCaller,
} from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

export interface PrivateMessage {
  /** The content id. */
  id: string;
  /** The sender's public key, hex. */
  sender: string;
  /** The text shown. */
  content: string;
  encryptedContent?: string;
  /** Milliseconds. */
  timestamp: number;
  isDecrypted: boolean;
  decryptionError?: string;
  replyTo?: string;
}

export interface PrivateSpaceMessagesOptions {
  /** Milliseconds between silent reads; 5,000 by default. */
  pollInterval?: number;
  limit?: number;
  /** The node holds the key and opens the envelopes. */
  nodeMode?: boolean;
  /** The hex id the node's encryption calls take (node mode). */
  cryptoSpaceId?: string | null;
}

export interface PrivateSpaceMessagesValue {
  messages: PrivateMessage[];
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

export const DEFAULT_MESSAGE_POLL_MS = 5_000;
export const CONTENT_NOT_AVAILABLE = '[Content not available]';
export const UNABLE_TO_DECRYPT = '[Unable to decrypt]';
export const ENCRYPTED_NO_KEY = '[Encrypted - no key]';

type Opened = Pick<PrivateMessage, 'content' | 'isDecrypted' | 'decryptionError'>;

/** The messages of one space as one way of opening them shows them. */
export const privateSpaceMessagesKey = (spaceId: string, nodeMode: boolean, cryptoSpaceId: string | null, limit: number) => [
  ...nodeKeys.all,
  'private_space_messages',
  spaceId,
  nodeMode ? 'node' : 'local',
  cryptoSpaceId,
  limit,
] as const;

/** One read of the space's posts, each body opened with `open` unless `opened` knows its text; successes are added to `opened`. */
async function readPrivateMessages(
  rpc: NodeCaller,
  spaceId: string,
  limit: number,
  open: (text: string) => Promise<Opened>,
  opened: Map<string, string>,
): Promise<PrivateMessage[]> {
  const result = await rpc.call('list_posts_for_space', {
    space_id: spaceId,
    offset: 0,
    limit,
    include_replies: true,
  });
  const list: PrivateMessage[] = [];
  // One call at a time, in the node's order.
  for (const item of result?.items ?? []) {
    const base = {
      id: item.content_id,
      sender: item.author,
      timestamp: Number(item.created_at) || 0,
      ...(item.parent_id ? { replyTo: item.parent_id } : {}),
    };
    if (typeof item.body !== 'string') {
      list.push({ ...base, content: CONTENT_NOT_AVAILABLE, isDecrypted: false });
      continue;
    }
    const text = stripTitleSeparator(item.body);
    const known = opened.get(item.content_id);
    const shown = known !== undefined ? { content: known, isDecrypted: true } : await open(text);
    if (shown.isDecrypted && isPrivateEncrypted(text)) opened.set(item.content_id, shown.content);
    list.push({ ...base, ...shown, ...(isPrivateEncrypted(text) ? { encryptedContent: text } : {}) });
  }
  // Stable: equal times keep the node's order.
  return list.sort((a, b) => a.timestamp - b.timestamp);
}

const NO_MESSAGES: PrivateMessage[] = [];

export function usePrivateSpaceMessages(
  spaceId: string | null | undefined,
  spaceKey: Uint8Array | null | undefined,
  options: PrivateSpaceMessagesOptions = {},
): PrivateSpaceMessagesValue {
  const { pollInterval = DEFAULT_MESSAGE_POLL_MS, limit = 100, nodeMode = false, cryptoSpaceId } = options;
  const { rpc, connected, authReady } = useRpc();
  const client = useNodeQueryClient();
  const ready = Boolean(rpc && connected && authReady);

  const cryptoId = cryptoSpaceId ?? spaceId ?? null;
  // The key by its value: a caller that hands in a fresh copy each render
  // does not restart the reads.
  const keyHex = spaceKey ? bytesToHex(spaceKey) : null;
  const keyRef = useRef(spaceKey);
  keyRef.current = spaceKey;

  const open = useCallback(
    async (text: string): Promise<Opened> => {
      if (nodeMode) {
        if (!isPrivateEncrypted(text)) return { content: text, isDecrypted: true };
        try {
          const r = await rpc!.call('decrypt_private_content', { space_id: cryptoId, content: text });
          if (typeof r?.content === 'string') return { content: r.content, isDecrypted: true };
          return { content: UNABLE_TO_DECRYPT, isDecrypted: false, decryptionError: 'Decryption failed' };
        } catch (caught) {
          return { content: UNABLE_TO_DECRYPT, isDecrypted: false, decryptionError: errorMessage(caught, 'Decryption failed') };
        }
      }
      const key = keyRef.current;
      if (!key) return { content: ENCRYPTED_NO_KEY, isDecrypted: false };
      if (!isPrivateEncrypted(text)) {
        return { content: UNABLE_TO_DECRYPT, isDecrypted: false, decryptionError: 'Invalid encrypted format' };
      }
      try {
        const plain = await decryptWithSpaceKey(text, key);
        if (plain !== null) return { content: plain, isDecrypted: true };
        return { content: UNABLE_TO_DECRYPT, isDecrypted: false, decryptionError: 'Decryption failed' };
      } catch (caught) {
        return { content: UNABLE_TO_DECRYPT, isDecrypted: false, decryptionError: errorMessage(caught, 'Decryption failed') };
      }
    },
    // The key is read from its ref; a new key value makes a new function.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [nodeMode, rpc, cryptoId, keyHex],
  );

  // Another space, or another way of opening, starts from nothing: its own
  // key, and its own texts opened (only successes, so a failure is tried again).
  const queryKey = useMemo(() => privateSpaceMessagesKey(spaceId ?? '', nodeMode, cryptoId, limit), [spaceId, nodeMode, cryptoId, limit]);
  const opened = useMemo(() => new Map<string, string>(), [queryKey]); // eslint-disable-line react-hooks/exhaustive-deps
  const openRef = useRef(open);
  openRef.current = open;
  const read = useMemo(
    () => (ready && rpc && spaceId ? () => readPrivateMessages(rpc, spaceId, limit, (text) => openRef.current(text), opened) : undefined),
    [ready, rpc, spaceId, limit, opened],
  );
  // Read by every view that mounts and left when none shows the space; the view's timer reads again.
  const query = useNodeQuery<PrivateMessage[]>({ queryKey, queryFn: read, enabled: read !== undefined, staleTime: 0, gcTime: 0, structuralSharing: false });
  const messages = query.data ?? NO_MESSAGES;
  useEffect(() => {
    if (!read) return;
    const timer = setInterval(() => {
      // The previous read is still out: this tick is skipped.
      if (client.getQueryState(queryKey)?.fetchStatus === 'fetching') return;
      void client.refetchQueries({ queryKey, exact: true });
    }, pollInterval);
    return () => clearInterval(timer);
  }, [client, queryKey, read, pollInterval]);

  // A read asked for (not one on the timer) shows its failure; loading
  // shows until the first read ends, and while one asked for is out
  // before any has answered.
  const [asked, setAsked] = useState<{ out: number; failure: unknown }>({ out: 0, failure: null });
  const refetch = useCallback(async () => {
    if (!read) return;
    setAsked((a) => ({ ...a, out: a.out + 1 }));
    let failure: unknown = null;
    try {
      // A read still out is dropped: the one asked for starts now.
      await client.cancelQueries({ queryKey, exact: true });
      await client.refetchQueries({ queryKey, exact: true }, { throwOnError: true });
    } catch (caught) {
      failure = caught;
    }
    setAsked((a) => ({ out: a.out - 1, failure }));
  }, [client, queryKey, read]);
  useEffect(() => setAsked({ out: 0, failure: null }), [queryKey]);

  // A key that arrives while some messages are still closed: read again now.
  const messagesRef = useRef(messages);
  messagesRef.current = messages;
  useEffect(() => {
    if (!keyHex || nodeMode || !read) return;
    if (messagesRef.current.some((m) => !m.isDecrypted)) void client.refetchQueries({ queryKey, exact: true });
    // Only a new key value reads again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [keyHex, nodeMode]);

  const neverEnded = query.dataUpdatedAt === 0 && query.errorUpdatedAt === 0;
  const loading = Boolean(read) && query.data === undefined && ((neverEnded && query.isFetching) || asked.out > 0);
  // A poll that fails leaves the list, and the error, as they were.
  const failure = failedLast(query) ? (query.data === undefined ? query.error : asked.failure) : null;
  const error = failure ? errorMessage(failure, 'Failed to fetch messages') : null;
  return { messages, loading, error, refetch };
}
