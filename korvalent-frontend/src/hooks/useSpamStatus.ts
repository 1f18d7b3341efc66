// The spam status of one piece of content, read when the id changes and on
// request. The forum and the feed fall back to an empty status when the
// read fails; the wiki shows none and the error.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useCallback } from 'react';

import { nodeQueries, useNodeQueryClient } from '../lib/nodeQueries';
import { DEFAULT_SPAM_STATUS, SPAM_CLIENT_OPTIONS, type SpamReportClient, type SpamStatus } from '../lib/spam';
import { useRpc } from '../providers/RpcProvider';
import { errorMessage } from '../lib/rpcErrors';
import { failedLast } from './useNodePoll';

export interface SpamStatusValue {
  status: SpamStatus | null;
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

export function useSpamStatus(contentId: string | null | undefined, client: SpamReportClient = 'forum'): SpamStatusValue {
  const { rpc, connected } = useRpc();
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
  if (failed && SPAM_CLIENT_OPTIONS[client].failedStatusShowsError) {
    status = null;
    error = errorMessage(query.error, 'Failed to fetch spam status');
  } else if (failed) {
    status = { ...DEFAULT_SPAM_STATUS, reasons: [] };
  }
  return { status, loading: query.isFetching, error, refetch };
}
