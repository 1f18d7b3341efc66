// One channel's messages: fetched when the channel or the connection
// changes, on every new or engaged content event in the open server, and by
// a timer that slows while the event socket is up, except in a private or
// direct-message space, whose items the socket never announces. Entries
// being sent are held beside the fetched list and shown once.
import { isClosedSpaceId, useChatIdentity, useNodeEvents, useRpc } from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { logger } from '../lib/logger';
import { buildStream, mergeStream, newPendingId, type Message } from '../lib/messages';

export const POLL_MS = 5_000;
export const POLL_WHILE_LIVE_MS = 30_000;
export const CONFIRMED_LINGER_MS = 1_000;
const NO_MESSAGES: Message[] = [];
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
  const { identity } = useChatIdentity();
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
      rpc.call('get_content', { content_id: channelId }),
      rpc.call('get_replies', { content_id: channelId }),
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
  }, [rpc, connected, authReady, channelId]);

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
  addPendingMessage(content: string): string;
  confirmPendingMessage(pendingId: string, realId: string): void;
  failPendingMessage(pendingId: string): void;
}

export function useOptimisticMessages(channelId: string | null | undefined, spaceId?: string | null): OptimisticMessagesValue {
  const stream = useMessages(channelId, POLL_MS, spaceId);
  const { identity } = useChatIdentity();
  const [pending, setPending] = useState<Message[]>([]);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const refetch = stream.refetch;

  useEffect(() => {
    const live = timers.current;
    return () => live.forEach(clearTimeout);
  }, []);

  const addPendingMessage = useCallback(
    (content: string) => {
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
      setPending((list) => [...list, entry]);
      return id;
    },
    [identity?.publicKey],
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

  const messages = useMemo(() => mergeStream(stream.messages, pending), [stream.messages, pending]);
  return { ...stream, messages, addPendingMessage, confirmPendingMessage, failPendingMessage };
}
