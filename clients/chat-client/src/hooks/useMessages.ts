// One channel's messages: fetched when the channel or the connection
// changes, on every new or engaged content event in the open server, and by
// a timer that slows while the event socket is up, except in a private or
// direct-message space, whose items the socket never announces. Entries
// being sent are held beside the fetched list and shown once.
import { fetchContent, isClosedSpaceId, readEveryReply, useSignerIdentity, useNodeEvents, useNodeQueryClient, useRpc } from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { logger } from '../lib/logger';
import { readFailedEntries, writeFailedEntries } from '../lib/failedMessages';
import { buildStream, mergeStream, newPendingId, type Message } from '../lib/messages';

export const POLL_MS = 5_000;
export const POLL_WHILE_LIVE_MS = 30_000;
export const CONFIRMED_LINGER_MS = 1_000;
const NO_MESSAGES: Message[] = [];
const sameAuthor = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();
const STREAM_EVENTS = ['content_new', 'content_engaged'] as const;

export interface MessagesValue {
  messages: Message[];
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
  currentUserId: string | null;
  /** Whether the node's event socket is up (the poll then slows). */
  live: boolean;
}

export function useMessages(channelId: string | null | undefined, pollInterval = POLL_MS, spaceId?: string | null): MessagesValue {
  const { rpc, connected, authReady } = useRpc();
  const { identity } = useSignerIdentity();
  const cache = useNodeQueryClient();
  const [messages, setMessages] = useState<Message[]>([]);
  const [loading, setLoading] = useState(Boolean(channelId));
  const [error, setError] = useState<string | null>(null);
  const [shownFor, setShownFor] = useState(channelId ?? null);
  const current = useRef(channelId ?? null);
  current.current = channelId ?? null;
  // Fetches overlap (timer, events, confirmations): an answer to a fetch
  // that started before the one already shown is older news and is dropped.
  const started = useRef(0);
  const applied = useRef(0);

  const stale = (channelId ?? null) !== shownFor;
  if (stale) {
    setShownFor(channelId ?? null);
    setMessages([]);
    setLoading(Boolean(channelId));
    setError(null);
  }

  const refetch = useCallback(async () => {
    if (!rpc || !connected || authReady !== true || !channelId) {
      setLoading(false);
      return;
    }
    const turn = ++started.current;
    const [post, replies] = await Promise.allSettled([
      fetchContent(rpc, channelId, cache),
      readEveryReply(rpc, channelId),
    ]);
    if (current.current !== channelId || turn < applied.current) return;
    if (post.status === 'rejected' && replies.status === 'rejected') {
      // Neither read answered: the node failed, not the channel emptied.
      const text = replies.reason instanceof Error ? replies.reason.message : String(replies.reason);
      logger.warn('[Messages] fetch failed:', text);
      if (!text.toLowerCase().includes('not found')) setError(text);
      setLoading(false);
      return;
    }
    applied.current = turn;
    setMessages(buildStream(post.status === 'fulfilled' ? post.value : null, replies.status === 'fulfilled' ? (replies.value?.replies ?? []) : []));
    setError(null);
    setLoading(false);
  }, [rpc, connected, authReady, channelId, cache]);

  const endpoint = rpc && connected ? rpc.getEndpoint() : null;
  const { connected: live } = useNodeEvents({
    url: endpoint,
    events: STREAM_EVENTS,
    spaceId: spaceId || undefined,
    enabled: Boolean(channelId),
    onEvent: () => void refetch(),
  });

  useEffect(() => {
    void refetch();
  }, [refetch]);

  // The socket announces nothing from a closed space: its poll is all there is.
  const slowed = live && !isClosedSpaceId(spaceId);
  useEffect(() => {
    if (!rpc || !connected || authReady !== true || !channelId) return;
    const timer = setInterval(() => void refetch(), slowed ? POLL_WHILE_LIVE_MS : pollInterval);
    return () => clearInterval(timer);
  }, [refetch, rpc, connected, authReady, channelId, slowed, pollInterval]);

  return { messages: stale ? NO_MESSAGES : messages, loading: stale ? Boolean(channelId) : loading, error: stale ? null : error, refetch, currentUserId: identity?.publicKey ?? null, live };
}

export interface OptimisticMessagesValue extends MessagesValue {
  addPendingMessage(content: string, files?: readonly File[]): string;
  confirmPendingMessage(pendingId: string, realId: string): void;
  failPendingMessage(pendingId: string): void;
  /** Drops an entry (a failed one the user deleted). */
  removePendingMessage(pendingId: string): void;
  /**
   * Runs `send` for a failed entry: the entry gives way to the new attempt's
   * own once that is made, and stays as it is when `send` makes none (a
   * refusal before any work).
   */
  resendPendingMessage(pendingId: string, send: () => Promise<unknown>): Promise<void>;
}

export interface OptimisticOptions {
  /**
   * Whether a failed entry of this channel may outlive the page: its text is
   * kept in local storage. Never for a private server, whose texts are not
   * written anywhere unsealed.
   */
  keepFailed?: boolean;
}

export function useOptimisticMessages(channelId: string | null | undefined, spaceId?: string | null, { keepFailed = false }: OptimisticOptions = {}): OptimisticMessagesValue {
  const stream = useMessages(channelId, POLL_MS, spaceId);
  const { identity } = useSignerIdentity();
  // Each entry is its author's: another identity of this page (or of a
  // later start on the same storage) neither sees it nor sends it again.
  const author = identity?.publicKey ?? null;
  const [pending, setPending] = useState<Message[]>(readFailedEntries);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const refetch = stream.refetch;
  // The entries whose failure is kept in storage: those read back from it, and new ones of an open server without images.
  const keep = useRef<Set<string> | null>(null);
  keep.current ??= new Set(pending.map((m) => m.pendingId ?? m.id));
  const replacing = useRef<string | null>(null);

  useEffect(() => {
    const live = timers.current;
    return () => live.forEach(clearTimeout);
  }, []);

  // The kept failures follow the page's list of them; the others live with the page.
  useEffect(() => {
    writeFailedEntries(pending.filter((m) => m.status === 'failed' && m.pendingId !== undefined && keep.current!.has(m.pendingId)));
  }, [pending]);

  const addPendingMessage = useCallback(
    (content: string, files: readonly File[] = []) => {
      const id = newPendingId();
      const entry: Message = {
        id,
        pendingId: id,
        authorId: identity?.publicKey ?? 'unknown',
        content,
        createdAt: Math.floor(Date.now() / 1000),
        status: 'sending',
        reactions: [],
        isPinned: false,
      };
      if (channelId) entry.channelId = channelId;
      if (files.length > 0) entry.files = files;
      // Images cannot be kept in storage: an entry with them lives with the page.
      if (keepFailed && files.length === 0) keep.current!.add(id);
      const replaced = replacing.current;
      replacing.current = null;
      if (replaced) keep.current!.delete(replaced);
      setPending((list) => [...list.filter((m) => m.pendingId !== replaced), entry]);
      return id;
    },
    [identity?.publicKey, channelId, keepFailed],
  );

  const confirmPendingMessage = useCallback(
    (pendingId: string, realId: string) => {
      setPending((list) => list.map((m) => (m.pendingId === pendingId ? { ...m, id: realId, status: 'sent' } : m)));
      void refetch();
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        setPending((list) => list.filter((m) => m.pendingId !== pendingId && m.id !== realId));
      }, CONFIRMED_LINGER_MS);
      timers.current.add(timer);
    },
    [refetch],
  );

  const failPendingMessage = useCallback((pendingId: string) => {
    setPending((list) => list.map((m) => (m.pendingId === pendingId ? { ...m, status: 'failed' } : m)));
  }, []);

  const resendPendingMessage = useCallback(async (pendingId: string, send: () => Promise<unknown>) => {
    const entry = pending.find((m) => m.pendingId === pendingId);
    if (!entry || !author || !sameAuthor(entry.authorId, author)) {
      logger.warn('[Messages] Not sent again: the entry was written by another identity');
      return;
    }
    replacing.current = pendingId;
    try {
      await send();
    } finally {
      replacing.current = null;
    }
  }, [pending, author]);

  const removePendingMessage = useCallback((pendingId: string) => {
    keep.current!.delete(pendingId);
    setPending((list) => list.filter((m) => m.pendingId !== pendingId));
  }, []);

  const here = useMemo(() => pending.filter((m) => m.channelId === channelId && author !== null && sameAuthor(m.authorId, author)), [pending, channelId, author]);
  const messages = useMemo(() => mergeStream(stream.messages, here), [stream.messages, here]);
  return { ...stream, messages, addPendingMessage, confirmPendingMessage, failPendingMessage, removePendingMessage, resendPendingMessage };
}
