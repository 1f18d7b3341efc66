// Reactions of a long thread are read as replies come into view, a few at a
// time: one signed get_reactions per drawn reply at once would flood the
// node (and the page) on a thread of thousands. The badge reads that every
// reply makes follow the same visibility.
import { useRpc, type ReactionsState } from 'korvalent-frontend';
import { useEffect, useRef, useState, type RefObject } from 'react';

import { useReactions } from '../hooks/content';

/** How many reply reaction reads may be in flight at once. */
export const REACTION_READS_IN_FLIGHT = 4;
/** How far outside the view a reply counts as coming into view. */
export const IN_VIEW_MARGIN = '300px 0px';

export interface ReadLimiter {
  /** Calls `grant` once a slot is free; the returned function gives the slot back (or leaves the queue). */
  request(grant: () => void): () => void;
  readonly active: number;
  readonly waiting: number;
}

export function createReadLimiter(max: number): ReadLimiter {
  interface Entry {
    grant: () => void;
    granted: boolean;
    done: boolean;
  }
  let active = 0;
  const queue: Entry[] = [];
  const pump = () => {
    while (active < max && queue.length > 0) {
      const entry = queue.shift()!;
      active += 1;
      entry.granted = true;
      entry.grant();
    }
  };
  return {
    request(grant) {
      const entry: Entry = { grant, granted: false, done: false };
      queue.push(entry);
      pump();
      return () => {
        if (entry.done) return;
        entry.done = true;
        if (entry.granted) {
          active -= 1;
          pump();
        } else {
          const at = queue.indexOf(entry);
          if (at >= 0) queue.splice(at, 1);
        }
      };
    },
    get active() {
      return active;
    },
    get waiting() {
      return queue.length;
    },
  };
}

const pageLimiter = createReadLimiter(REACTION_READS_IN_FLIGHT);

// One observer for every reply of the page rather than one each.
type Seen = () => void;
let observer: IntersectionObserver | null = null;
const watched = new Map<Element, Seen>();

function watch(element: Element, seen: Seen): () => void {
  if (typeof IntersectionObserver !== 'function') {
    seen();
    return () => {};
  }
  observer ??= new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        const callback = watched.get(entry.target);
        watched.delete(entry.target);
        observer?.unobserve(entry.target);
        callback?.();
      }
    },
    { rootMargin: IN_VIEW_MARGIN },
  );
  watched.set(element, seen);
  observer.observe(element);
  return () => {
    if (watched.delete(element)) observer?.unobserve(element);
  };
}

/** True from the first time the element comes near the view (it stays true). */
export function useSeen(ref: RefObject<Element | null>): boolean {
  const [seen, setSeen] = useState(false);
  useEffect(() => {
    const element = ref.current;
    if (seen || !element) return;
    return watch(element, () => setSeen(true));
  }, [ref, seen]);
  return seen;
}

/**
 * A reply's reactions, read once the reply has been seen and a read slot is
 * free; `refetch` (after a reaction) reads again at once.
 */
export function useReplyReactions(
  replyId: string,
  seen: boolean,
  ownKey: string | null = null,
  limiter: ReadLimiter = pageLimiter,
): ReactionsState {
  const { rpc, connected, authReady } = useRpc();
  const ready = Boolean(rpc && connected && authReady);
  const [granted, setGranted] = useState(false);
  const release = useRef<(() => void) | null>(null);

  // One request per drawn reply; the slot goes back once the read settles
  // or the reply leaves the page, whichever comes first.
  useEffect(() => {
    if (!seen || !ready || release.current) return;
    release.current = limiter.request(() => setGranted(true));
  }, [seen, ready, limiter]);
  useEffect(() => () => release.current?.(), []);

  const state = useReactions(granted ? replyId : null, ownKey);
  const settled = granted && !state.loading && (state.reactions !== null || state.error !== null);
  useEffect(() => {
    if (settled) release.current?.();
  }, [settled]);
  return state;
}
