// The spam status of one piece of content, read when the id changes and on
// request. A failed read falls back to an empty status, or (where the
// client's profile says so) shows none and the error.
import { useCallback, useEffect, useRef, useState } from 'react';

import { useClientProfile } from '../client/profile';
import { DEFAULT_SPAM_STATUS, getSpamStatus, mapSpamStatus, type SpamStatus } from '../lib/spam';
import { useRpc } from '../providers/RpcProvider';
import { errorMessage } from '../lib/rpcErrors';

export interface SpamStatusValue {
  status: SpamStatus | null;
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

export function useSpamStatus(contentId: string | null | undefined): SpamStatusValue {
  const { rpc, connected } = useRpc();
  const { failedStatusShowsError } = useClientProfile().spam;
  const [status, setStatus] = useState<SpamStatus | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(0);

  const refetch = useCallback(async () => {
    if (!rpc || !connected || !contentId) return;
    const turn = ++latest.current;
    setLoading(true);
    try {
      const read = mapSpamStatus(await getSpamStatus(rpc, contentId));
      if (turn !== latest.current) return;
      setStatus(read);
      setError(null);
    } catch (caught) {
      if (turn !== latest.current) return;
      if (failedStatusShowsError) {
        setStatus(null);
        setError(errorMessage(caught, 'Failed to fetch spam status'));
      } else {
        setStatus({ ...DEFAULT_SPAM_STATUS, reasons: [] });
      }
    } finally {
      if (turn === latest.current) setLoading(false);
    }
  }, [rpc, connected, contentId, failedStatusShowsError]);

  useEffect(() => {
    void refetch();
  }, [refetch]);

  return { status, loading, error, refetch };
}
