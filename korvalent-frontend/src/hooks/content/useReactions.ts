// The reaction counts of one content item (and, for the feed outside the
// shell, the reactions the browser identity gave it).
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useCallback, useEffect, useRef } from 'react';

import type { ContentReadOptions } from '../../content/options';
import type { Logger } from '../../shared/logger';
import { failureText, type ReactionCounts } from '../../content/records';
import { nodeQueries } from '../../reads/nodeQueries';
import { getParentConfig } from '../../rpc/parentConfig';
import { useLastFailure } from '../../reads/useNodePoll';
import { useReadClient } from './nodeRead';

export interface ReactionsState {
  reactions: ReactionCounts | null;
  loading: boolean;
  error: string | null;
  refetch(): void;
}

/** What the reaction read takes of a client's options. */
export type ReactionReadOptions = Pick<ContentReadOptions, 'requireAuthReady' | 'ownReactions'>;

/** `ownKey`: also read the reactions this identity gave (the node identity, say). */
export function useReactionsWith(
  options: Readonly<ReactionReadOptions>,
  contentId: string | null | undefined,
  ownKey: string | null = null,
  logger?: Pick<Logger, 'error'>,
): ReactionsState {
  const { rpc, ready, client } = useReadClient(options);
  const reading = Boolean(rpc && ready && contentId);
  const identity = ownKey ?? (rpc && options.ownReactions && !getParentConfig() ? rpc.getIdentityKey() : null);
  // A bar with nothing to read (its turn not yet come, in a long thread)
  // shows what it last had.
  const query = useQuery(
    { ...nodeQueries.reactions(reading ? rpc : null, contentId ?? '', identity), placeholderData: keepPreviousData, structuralSharing: false },
    client,
  );
  const failed = useLastFailure(query);
  const error = failed ? failureText(failed, 'Failed to fetch reactions') : null;
  const logRef = useRef(logger);
  logRef.current = logger;
  useEffect(() => {
    if (error) logRef.current?.error('[Reactions] Fetch error:', error);
  }, [error, query.errorUpdatedAt]);

  const { refetch: readAgain } = query;
  const refetch = useCallback(() => {
    if (reading) void readAgain({ cancelRefetch: false });
  }, [reading, readAgain]);
  return { reactions: query.data ?? null, loading: reading && query.isFetching, error, refetch };
}
