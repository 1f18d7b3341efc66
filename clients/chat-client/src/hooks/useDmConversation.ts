// One direct-message conversation: a single thread post in the DM space
// (the lowest content id, so both sides settle on the same one even when
// both made one), its replies as the messages, sealed and opened by the
// node, which holds the DM space's key (node mode), or with the key the
// request shared, kept in the chat's key store (browser mode). The messages are a polled read of
// the chat's own; sending mines and signs a reply and reads them again. A
// message that could not be sent stays, marked with what failed, to be
// sent again or discarded: nothing typed is lost.
import {
  decryptWithSpaceKeys,
  encryptWithChannelKey,
  errorMessage,
  isPrivateEncrypted,
  readHexBytes,
  rpcFailure,
  sameDmKey,
  useSignerIdentity,
  useNodePoll,
  usePrivateChannelKeys,
  readEveryReply,
  useNodeQueryClient,
  useNodeRead,
  usePostPow,
  usePostSubmit,
  usePrivateContent,
  useReplyPow,
  useReplySubmit,
  useRpc,
  useToast,
  type ContentResult,
} from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { logger } from '../lib/logger';

export const DM_REFRESH_MS = 4_000;
export const THREAD_MARKER = 'messages';
export const NO_THREAD = 'Could not open the conversation thread. Try again in a moment.';
export const NOT_ENCRYPTED = 'Could not encrypt your message. Nothing was sent.';
export const SEND_FAILED = 'Failed to send.';
export const SEND_THREW = 'Failed to send. Posting requires a sponsor — redeem an invite if you have none.';
export const NODE_UNREACHABLE = 'Not sent: the node cannot be reached. Your message is kept here to send again.';

/** What a failed send says: an unreachable node, the sponsorship, or the node's own refusal. */
export function sendFailureText(error: unknown): string {
  const text = errorMessage(error, '');
  if (rpcFailure(error).kind === 'unreachable') return NODE_UNREACHABLE;
  if (/sponsor/i.test(text)) return SEND_THREW;
  return text ? `${SEND_FAILED} ${text}` : SEND_FAILED;
}

const LISTING = { limit: 200, offset: 0, sort: 'recent' } as const;

export interface DmMessage {
  id: string;
  authorId: string;
  text: string;
  createdAt: number;
  mine: boolean;
  pending: boolean;
  /** Why it was not sent; it stays shown until sent again or discarded. */
  failed?: string;
}

/** The conversation's thread among a space's items: the lowest content id of its top-level posts. */
export function pickThread(items: readonly Pick<ContentResult, 'content_id' | 'content_type' | 'parent_id'>[]): string | null {
  const tops = items.filter((i) => i.content_type === 'Post' || !i.parent_id).map((i) => i.content_id);
  tops.sort();
  return tops[0] ?? null;
}

/** The address of a key, as the node writes it; an address never changes, so it is read once. */
export function useDmAddress(key: string | null): string | null {
  const { rpc, connected } = useRpc();
  const read = useNodeRead<{ address?: string }>({
    queryKey: ['node', 'chat', 'address', key ?? ''],
    read: rpc && key ? () => rpc.call('encode_address', { pubkey: key }) : undefined,
    ready: Boolean(rpc && connected && key),
    freshMs: Infinity,
    onMount: 'keep',
  });
  const address = key ? read.data?.address : undefined;
  return typeof address === 'string' ? address : null;
}

export interface DmConversationValue {
  /** The messages read, then the user's own still on their way. */
  messages: DmMessage[];
  /** The first read has ended (with messages or without a thread). */
  loaded: boolean;
  /** A client, a connection and an identity: reads and sends can go out. */
  usable: boolean;
  /** The identity is the node's, which holds the space key. */
  canHoldKey: boolean;
  sending: boolean;
  /** Seals, mines and sends `typed`; `onQueued` runs once it shows as pending. */
  send(typed: string, onQueued: () => void): Promise<void>;
  /** Sends a failed message again. */
  retry(id: string): Promise<void>;
  /** Drops a failed message. */
  discard(id: string): void;
}

export function useDmConversation(spaceId: string): DmConversationValue {
  const { rpc, connected } = useRpc();
  const { mode, identity, publicKeyBytes, sign } = useSignerIdentity();
  const toast = useToast();
  const client = useNodeQueryClient();
  const { decryptForSpace, encryptForSpaceOrThrow } = usePrivateContent({ logger });
  const postPow = usePostPow({ logger });
  const replyPow = useReplyPow({ logger });
  const { submitPost } = usePostSubmit({ logger });
  const { submitReply } = useReplySubmit({ logger });
  const ownKey = identity?.publicKey ?? null;
  const keys = usePrivateChannelKeys(mode === 'browser' ? ownKey : null);
  const held = mode === 'browser' ? keys.getChannelKeys(spaceId) : [];
  const heldKey = held[0] ?? null;
  const canHoldKey = mode === 'node' || heldKey !== null;
  const heldRef = useRef(held);
  heldRef.current = held;
  // The node seals in node mode; a browser identity seals with the shared key.
  const seal = useCallback(
    (text: string): Promise<string | null> => {
      if (mode === 'node') return encryptForSpaceOrThrow(spaceId, text);
      const key = heldRef.current[0];
      return key ? encryptWithChannelKey(text, key) : Promise.resolve(null);
    },
    [mode, encryptForSpaceOrThrow, spaceId],
  );
  const open = useCallback(
    (sealed: string): Promise<string | null> =>
      mode === 'node' ? decryptForSpace(spaceId, sealed) : decryptWithSpaceKeys(sealed, heldRef.current, { keyNoun: 'Channel', logger }),
    [mode, decryptForSpace, spaceId],
  );
  const usable = rpc !== null && connected && ownKey !== null;

  const [pending, setPending] = useState<DmMessage[]>([]);
  const [sending, setSending] = useState(false);
  const thread = useRef<string | null>(null);
  const creating = useRef<Promise<string | null> | null>(null);
  const plain = useRef(new Map<string, string>());

  useEffect(() => {
    thread.current = null;
    creating.current = null;
    plain.current = new Map();
    setPending([]);
  }, [spaceId]);

  const createThread = useCallback(async (): Promise<string | null> => {
    if (!canHoldKey || !ownKey || !publicKeyBytes) return null;
    const sealed = await seal(THREAD_MARKER);
    if (!sealed) return null;
    await postPow.minePost(`\n\n${sealed}`, publicKeyBytes);
    const proof = postPow.getRpcParams();
    if (!proof) return null;
    const made = await submitPost(spaceId, '', sealed, ownKey, { sign }, proof);
    return made.success && made.contentId ? made.contentId : null;
  }, [canHoldKey, ownKey, publicKeyBytes, seal, spaceId, postPow, submitPost, sign]);

  // Finds the thread, making it when there is none; one creation at a time.
  const findThread = useCallback(
    async (create: boolean): Promise<string | null> => {
      if (thread.current) return thread.current;
      if (!rpc) return null;
      const listed = await rpc.call('list_space_content', { space_id: spaceId, ...LISTING });
      const found = pickThread(listed?.items ?? []);
      if (found) return (thread.current = found);
      if (!create) return null;
      if (!creating.current) {
        creating.current = createThread()
          .catch((e: unknown) => {
            logger.warn('[DM] Thread creation failed:', errorMessage(e, 'error'));
            return null;
          })
          .finally(() => {
            creating.current = null;
          });
      }
      const made = await creating.current;
      // Both sides may have made one meanwhile: the listing decides.
      if (made) {
        const again = await rpc.call('list_space_content', { space_id: spaceId, ...LISTING });
        thread.current = pickThread(again?.items ?? []) ?? made;
      }
      return thread.current;
    },
    [rpc, spaceId, createThread],
  );

  const readMessages = useCallback(async (): Promise<DmMessage[]> => {
    try {
      const id = await findThread(canHoldKey);
      if (!id || !rpc || !ownKey) return [];
      const result = await readEveryReply(rpc, id);
      const shown: DmMessage[] = [];
      for (const r of result?.replies ?? []) {
        if (!r.body) continue;
        let body: string | null = r.body;
        if (isPrivateEncrypted(r.body)) {
          body = plain.current.get(r.content_id) ?? (canHoldKey ? await open(r.body) : null);
          if (body === null) continue;
          plain.current.set(r.content_id, body);
        }
        shown.push({ id: r.content_id, authorId: r.author_id, text: body, createdAt: r.created_at, mine: sameDmKey(r.author_id, ownKey), pending: false });
      }
      return shown.sort((a, b) => a.createdAt - b.createdAt);
    } catch (caught) {
      logger.warn('[DM] Refresh failed:', errorMessage(caught, 'error'));
      throw caught;
    }
  }, [findThread, canHoldKey, rpc, ownKey, open]);

  // The poll keeps one read for the life of the key; it runs the latest one.
  const latestRead = useRef(readMessages);
  latestRead.current = readMessages;
  const read = useMemo(() => (usable ? () => latestRead.current() : undefined), [usable]);
  const queryKey = useMemo(() => ['node', 'chat', 'dm', spaceId, ownKey ?? '', canHoldKey], [spaceId, ownKey, canHoldKey]);
  const listed = useNodePoll<DmMessage[]>({ queryKey, queryFn: read, intervalMs: DM_REFRESH_MS });
  // After a send: a fresh read, not one that started before the reply went out.
  const readAgain = useCallback(() => void client.refetchQueries({ queryKey, exact: true }), [client, queryKey]);

  const send = async (typed: string, onQueued: () => void, again: DmMessage | null = null) => {
    if (!typed || sending || !usable || !publicKeyBytes || !canHoldKey) return;
    setSending(true);
    let pendingId: string | null = again?.id ?? null;
    // A message on screen says itself what failed, beside its Retry: a
    // notice as well would only lie over the newest messages.
    const fail = (why: string) => {
      const id = pendingId;
      if (!id) {
        toast.error(why);
        return;
      }
      setPending((p) => p.map((m) => (m.id === id ? { ...m, pending: false, failed: why } : m)));
    };
    try {
      let id: string | null;
      try {
        id = await findThread(true);
      } catch (caught) {
        // Before the entry: the text is still in the field (or on its failed entry).
        const why = sendFailureText(caught);
        if (again) fail(why);
        else toast.error(why);
        return;
      }
      if (!id) {
        if (again) fail(NO_THREAD);
        else toast.error(NO_THREAD);
        return;
      }
      if (again) {
        setPending((p) => p.map((m) => (m.id === again.id ? { ...m, pending: true, failed: undefined } : m)));
      } else {
        const mine: DmMessage = { id: `pending-${Date.now()}-${typed.length}`, authorId: ownKey!, text: typed, createdAt: Date.now(), mine: true, pending: true };
        pendingId = mine.id;
        setPending((p) => [...p, mine]);
        onQueued();
      }
      const sealed = await seal(typed);
      if (!sealed) return fail(NOT_ENCRYPTED);
      await replyPow.mineReply(sealed, publicKeyBytes ?? readHexBytes(ownKey!, 32)!);
      const proof = replyPow.getRpcParams();
      if (!proof) throw new Error('No proof of work');
      const result = await submitReply(id, sealed, ownKey!, { sign }, proof, []);
      if (!result.success && !result.contentId && result.error) throw new Error(result.error);
      if (!result.contentId) return fail(SEND_FAILED);
      plain.current.set(result.contentId, typed);
      const sent = pendingId;
      setPending((p) => p.map((m) => (m.id === sent ? { ...m, id: result.contentId!, pending: false, failed: undefined } : m)));
      readAgain();
    } catch (caught) {
      logger.warn('[DM] Send failed:', errorMessage(caught, 'error'));
      fail(sendFailureText(caught));
    } finally {
      setSending(false);
    }
  };

  const retry = async (id: string) => {
    const entry = pending.find((m) => m.id === id && m.failed);
    if (entry) await send(entry.text, () => undefined, entry);
  };
  const discard = (id: string) => setPending((p) => p.filter((m) => m.id !== id || !m.failed));

  const fromNode = listed.data;
  const messages = useMemo(() => {
    const shown = fromNode ?? [];
    const shownIds = new Set(shown.map((m) => m.id));
    return [...shown, ...pending.filter((p) => !shownIds.has(p.id))];
  }, [fromNode, pending]);

  return { messages, loaded: fromNode !== undefined, usable, canHoldKey, sending, send: (typed, onQueued) => send(typed, onQueued), retry, discard };
}
