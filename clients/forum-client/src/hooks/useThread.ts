// One thread by content id. A thread the node does not hold, or holds
// without its body, is asked for from the network and polled for once a
// second until it arrives or 30 seconds have passed.
import { useRpc, type ContentResult, type KorvalentRpc } from 'korvalent-frontend';
import { useCallback, useEffect, useRef, useState } from 'react';

import { contentToThread, delay, failureText, ReadSequence, type Thread } from '../lib/content';
import { logger } from '../lib/logger';

export interface ThreadState {
  thread: Thread | null;
  loading: boolean;
  error: string | null;
  fetching: boolean;
  refetch(): void;
}

const POLLS = 30;
const POLL_INTERVAL_MS = 1_000;
export const NOT_ON_NETWORK = 'Content not available on network after 30 seconds';
export const NOT_AVAILABLE = 'Content not available locally or on network';

const hasBody = (item: ContentResult): boolean => item.body !== null && item.body !== undefined;

export function useThread(contentId: string | null | undefined): ThreadState {
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const [thread, setThread] = useState<Thread | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [fetching, setFetching] = useState(false);

  const sequence = useRef(new ReadSequence());
  const unavailable = useRef(new Set<string>());
  const lastItem = useRef<ContentResult | null>(null);
  const target = useRef<{ rpc: KorvalentRpc | null; id: string | null | undefined }>({ rpc, id: contentId });
  target.current = { rpc, id: contentId };

  useEffect(() => {
    if (!rpc || !ready || !contentId) {
      setLoading(false);
      return;
    }
    let cancelled = false;
    const read = async (): Promise<{ seq: number; item: ContentResult }> => {
      const seq = sequence.current.next();
      return { seq, item: await rpc.call<ContentResult>('get_content', { content_id: contentId }) };
    };
    /** Shows a read unless a newer one was shown; true when it brought the body. */
    const show = ({ seq, item }: { seq: number; item: ContentResult }): boolean => {
      if (cancelled) return false;
      if (sequence.current.show(seq)) {
        lastItem.current = item;
        setThread(contentToThread(item, unavailable.current));
      }
      // What counts is the thread on screen, which a newer read may have brought.
      return lastItem.current !== null && hasBody(lastItem.current);
    };

    const run = async (): Promise<void> => {
      // A thread known without its body is shown as loading while it is fetched.
      try {
        if (show(await read())) return;
      } catch (e) {
        if (cancelled) return;
        const message = failureText(e, String(e));
        if (!message.includes('not found')) {
          setError(message);
          return;
        }
      }
      if (cancelled) return;
      setFetching(true);
      try {
        const status = await rpc.call<{ status?: string }>('request_content', { content_id: contentId });
        if (cancelled) return;
        if (status?.status === 'found_locally' && show(await read())) return;
      } catch {
        if (!cancelled) setError(NOT_AVAILABLE);
        return;
      }
      for (let poll = 0; poll < POLLS; poll++) {
        await delay(POLL_INTERVAL_MS);
        if (cancelled) return;
        try {
          if (show(await read())) return;
        } catch {
          // A failed poll counts; the next one follows.
        }
        if (cancelled) return;
      }
      // Found or not, the thread ends as not on the network; one the node
      // knows without its body keeps its unavailable texts beside the error.
      unavailable.current.add(contentId);
      const last = lastItem.current;
      if (last && last.content_id === contentId) setThread(contentToThread(last, unavailable.current));
      setError(NOT_ON_NETWORK);
    };

    setLoading(true);
    setError(null);
    setFetching(false);
    setThread((shown) => (shown && shown.id === contentId ? shown : null));
    if (lastItem.current?.content_id !== contentId) lastItem.current = null;
    void run().finally(() => {
      if (cancelled) return;
      setFetching(false);
      setLoading(false);
    });
    return () => {
      cancelled = true;
    };
  }, [rpc, ready, contentId]);

  const refetch = useCallback(() => {
    const { rpc: client, id } = target.current;
    if (!client || !id) return;
    const seq = sequence.current.next();
    client
      .call<ContentResult>('get_content', { content_id: id })
      .then((item) => {
        if (target.current.id !== id || !sequence.current.show(seq)) return;
        lastItem.current = item;
        setThread(contentToThread(item, unavailable.current));
      })
      .catch((e: unknown) => logger.warn('[Thread] refetch failed', failureText(e, String(e))));
  }, []);
  return { thread, loading, error, fetching, refetch };
}
