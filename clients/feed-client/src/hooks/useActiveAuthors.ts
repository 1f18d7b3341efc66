// The authors of recent content in a handful of spaces: the node lists no
// users, so the Users tab of Discover is gathered from what they wrote.
import { errorMessage, useRpc } from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { logger } from '../lib/logger';
import { CONTENT_PER_SPACE, MAX_SPACES, gatherAuthors, type ActiveAuthor } from '../lib/social';
import { useFeedCalls } from './nodeReads';

export interface ActiveAuthorsValue {
  authors: ActiveAuthor[];
  loading: boolean;
  error: string | null;
  refetch(): void;
}

export function useActiveAuthors(spaceIds: readonly string[], excludeId?: string | null): ActiveAuthorsValue {
  const { connected } = useRpc();
  const calls = useFeedCalls();
  const [authors, setAuthors] = useState<ActiveAuthor[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [round, setRound] = useState(0);
  const run = useRef(0);
  // The list as a whole: a new array with the same ids gathers nothing again.
  const idsKey = spaceIds.slice(0, MAX_SPACES).join('\n');
  const ids = useMemo(() => (idsKey ? idsKey.split('\n') : []), [idsKey]);

  useEffect(() => {
    if (!calls || !connected) return;
    if (ids.length === 0) {
      setAuthors([]);
      setLoading(false);
      return;
    }
    const mine = ++run.current;
    setLoading(true);
    setError(null);
    Promise.all(
      ids.map((spaceId) =>
        calls.listSpaceContent(spaceId, CONTENT_PER_SPACE, 0, 'recent').then(
          (result) => ({ spaceId, items: result?.items ?? [] }),
          (failure: unknown) => {
            logger.warn(`[ActiveAuthors] Failed to fetch space ${spaceId}:`, errorMessage(failure, ''));
            return { spaceId, items: [] };
          },
        ),
      ),
    )
      .then((perSpace) => {
        if (mine === run.current) setAuthors(gatherAuthors(perSpace, excludeId));
      })
      .catch((failure: unknown) => {
        if (mine === run.current) setError(errorMessage(failure, 'Failed to load users'));
      })
      .finally(() => {
        if (mine === run.current) setLoading(false);
      });
  }, [calls, connected, ids, excludeId, round]);

  const refetch = useCallback(() => setRound((n) => n + 1), []);
  return { authors, loading, error, refetch };
}
