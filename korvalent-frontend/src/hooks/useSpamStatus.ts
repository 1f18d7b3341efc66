// The spam status of one piece of content, read when the id changes and on
// request. A failed read falls back to an empty status, or (where the
// client's profile says so) shows none and the error.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useCallback } from 'react';

import { useClientProfile } from '../client/profile';
import { nodeQueries, useNodeQueryClient } from '../reads/nodeQueries';
import { DEFAULT_SPAM_STATUS, type SpamStatus } from '../spam/spam';
import { useRpc } from '../providers/RpcProvider';
import { errorMessage } from '../rpc/rpcErrors';
import { failedLast } from '../reads/useNodePoll';

export interface SpamStatusValue {
  status: SpamStatus | null;
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

export function useSpamStatus(contentId: string | null | undefined): SpamStatusValue {
  const { rpc, connected } = useRpc();
  const { failedStatusShowsError } = useClientProfile().spam;
  const query = useQuery(
    {
      ...nodeQueries.spamStatus(rpc && connected && contentId ? rpc : null, contentId ?? ''),
      // A new id shows the last status until its own arrives.
      placeholderData: keepPreviousData,
    },
    useNodeQueryClient(),
  );
  const { refetch: readAgain } = query;
  const refetch = useCallback(async () => {
    if (rpc && connected && contentId) await readAgain();
  }, [rpc, connected, contentId, readAgain]);

  const failed = query.isError && failedLast(query);
  let status: SpamStatus | null = query.data ?? null;
  let error: string | null = null;
  if (failed && failedStatusShowsError) {
    status = null;
    error = errorMessage(query.error, 'Failed to fetch spam status');
  } else if (failed) {
    status = { ...DEFAULT_SPAM_STATUS, reasons: [] };
  }
  return { status, loading: query.isFetching, error, refetch };
}
