// Counts new posts of followed sources from the node's "content_new" events.
// The list itself never changes on an event; the count is offered instead.
import { spaceIdKey, useNodeEvents, useRpc, userIdKey, type NodeEvent } from 'korvalent-frontend';
import { useCallback, useMemo, useRef, useState } from 'react';

import { useFeedPreferences } from './useFeedPreferences';

const EVENTS = ['content_new'] as const;

export interface NewPostsIndicator {
  newPostsCount: number;
  clearNewPosts(): void;
}

export function useNewPostsIndicator(enabled = true): NewPostsIndicator {
  const { preferences } = useFeedPreferences();
  const { rpc, connected } = useRpc();
  // Events carry "sp1" space ids and hex authors; follows hold either form.
  const spaces = useMemo(
    () => new Set(preferences.followedSpaces.filter((s) => s.id && !s.muted).map((s) => spaceIdKey(s.id))),
    [preferences.followedSpaces],
  );
  const users = useMemo(
    () => new Set(preferences.followedUsers.filter((u) => u.id && !u.muted).map((u) => userIdKey(u.id))),
    [preferences.followedUsers],
  );
  const counted = useRef(new Set<string>());
  const [count, setCount] = useState(0);
  const sets = useRef({ spaces, users });
  sets.current = { spaces, users };

  const onEvent = useCallback((event: NodeEvent) => {
    const data = (event.data ?? {}) as Record<string, unknown>;
    const id = data.content_id;
    if (typeof id !== 'string' || !id) return;
    const { spaces: s, users: u } = sets.current;
    const inSpace = typeof data.space_id === 'string' && s.has(spaceIdKey(data.space_id));
    const byUser = typeof data.author_id === 'string' && u.has(userIdKey(data.author_id));
    if (!inSpace && !byUser) return;
    counted.current.add(id);
    setCount(counted.current.size);
  }, []);

  useNodeEvents({
    url: rpc && connected ? rpc.getEndpoint() : null,
    events: EVENTS,
    onEvent,
    enabled: enabled && connected && (spaces.size > 0 || users.size > 0),
  });

  const clearNewPosts = useCallback(() => {
    counted.current.clear();
    setCount(0);
  }, []);
  return { newPostsCount: count, clearNewPosts };
}
