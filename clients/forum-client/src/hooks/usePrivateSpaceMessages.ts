// A private space's messages: every post of the space, its body opened by
// the node (node mode) or with the locally stored space key, oldest first,
// read at start and then on a timer. Reads never overlap on the timer, and
// a read that finishes after a newer one is dropped, so the list never
// steps back. A message opened once is not opened again.
import { bytesToHex, decryptWithSpaceKey, errorMessage, isPrivateEncrypted, stripTitleSeparator, useRpc } from 'korvalent-frontend';
import { useCallback, useEffect, useRef, useState } from 'react';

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

export function usePrivateSpaceMessages(
  spaceId: string | null | undefined,
  spaceKey: Uint8Array | null | undefined,
  options: PrivateSpaceMessagesOptions = {},
): PrivateSpaceMessagesValue {
  const { pollInterval = DEFAULT_MESSAGE_POLL_MS, limit = 100, nodeMode = false, cryptoSpaceId } = options;
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const [messages, setMessages] = useState<PrivateMessage[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // Reads in flight, the number of the latest read started and of the
  // latest whose list is shown.
  const running = useRef(0);
  const started = useRef(0);
  const shown = useRef(0);
  const firstDone = useRef(false);
  /** Plain texts by content id; only successes, so a failure is tried again. */
  const opened = useRef(new Map<string, string>());
  const messagesRef = useRef(messages);
  messagesRef.current = messages;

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

  const read = useCallback(
    async (silent: boolean) => {
      if (!ready || !spaceId) return;
      const mine = ++started.current;
      running.current += 1;
      const first = !firstDone.current && !silent;
      if (first) setLoading(true);
      try {
        const result = await rpc!.call('list_posts_for_space', {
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
          const known = opened.current.get(item.content_id);
          const result = known !== undefined ? { content: known, isDecrypted: true } : await open(text);
          if (result.isDecrypted && isPrivateEncrypted(text)) opened.current.set(item.content_id, result.content);
          list.push({ ...base, ...result, ...(isPrivateEncrypted(text) ? { encryptedContent: text } : {}) });
        }
        // Stable: equal times keep the node's order.
        list.sort((a, b) => a.timestamp - b.timestamp);
        if (mine < shown.current) return;
        shown.current = mine;
        firstDone.current = true;
        setMessages(list);
        setError(null);
      } catch (caught) {
        // A poll that fails leaves the list as it was.
        if (!silent && mine >= shown.current) setError(errorMessage(caught, 'Failed to fetch messages'));
      } finally {
        running.current -= 1;
        if (first) setLoading(false);
      }
    },
    [ready, spaceId, rpc, limit, open],
  );

  // Another space, or another way of opening, starts from nothing.
  useEffect(() => {
    opened.current = new Map();
    firstDone.current = false;
    // Reads of the old space still out are dropped when they finish.
    shown.current = started.current + 1;
    setMessages([]);
    setError(null);
  }, [spaceId, nodeMode, cryptoId]);

  useEffect(() => {
    if (!ready || !spaceId) return;
    void read(false);
    const timer = setInterval(() => {
      // The previous read is still out: this tick is skipped.
      if (running.current > 0) return;
      void read(true);
    }, pollInterval);
    return () => clearInterval(timer);
  }, [ready, spaceId, pollInterval, read]);

  // A key that arrives while some messages are still closed: read again now.
  useEffect(() => {
    if (!keyHex || nodeMode) return;
    if (messagesRef.current.some((m) => !m.isDecrypted)) void read(true);
  }, [keyHex, nodeMode, read]);

  const refetch = useCallback(() => read(false), [read]);
  return { messages, loading, error, refetch };
}
