// The sponsorship state of the current identity: a provider that checks and
// re-checks while unsponsored, and a lighter flag that asks once per change.
// The client's profile says how an answer counts and how often to re-check.
// Both read through the cache of node reads.
import { useQuery, type QueryKey, type UseQueryResult } from '@tanstack/react-query';
import { type ReactNode, useCallback, useContext, useEffect, useMemo, useState } from 'react';

import { useClientProfile } from '../client/profile';
import { nodeQueries, useNodeQueryClient } from '../reads/nodeQueries';
import { failedLast, readAgain } from '../reads/useNodePoll';
import {
  isSponsoredResult,
  onSponsorshipChanged,
  sponsorshipDetail,
  type SponsorshipRpc,
  type SponsorshipState,
} from '../sponsorship/sponsorship';
import { SponsorshipContext, type SponsorshipContextValue } from './contexts';
import { errorMessage } from '../rpc/rpcErrors';

export type { SponsorshipContextValue } from './contexts';

/** What the state needs of the node connection (RpcProvider's value has it). */
export interface SponsorshipConnection {
  rpc: SponsorshipRpc | null;
  connected: boolean;
  authReady?: boolean;
}

export interface SponsorshipProviderProps {
  connection: SponsorshipConnection;
  publicKey: string | null | undefined;
  /** Whether the identity is valid (default: a key is present). */
  identityValid?: boolean;
  children?: ReactNode;
}

/**
 * When the hook's inputs last changed: each change reads the key again (a
 * read already out is joined), and an answer from before it does not count
 * as this change's.
 */
function useAskedSince(queryKey: QueryKey, reads: boolean, ...inputs: unknown[]): number {
  const client = useNodeQueryClient();
  const [since, setSince] = useState(() => Date.now());
  const hash = JSON.stringify(queryKey);
  useEffect(() => {
    setSince(Date.now());
    if (reads) readAgain(client, JSON.parse(hash) as QueryKey);
    // inputs: the connection, the key, the rule; any change asks again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, hash, reads, ...inputs]);
  return since;
}

/** Whether the key's latest read ended at or after `since`. */
const answeredSince = (query: Pick<UseQueryResult<unknown>, 'dataUpdatedAt' | 'errorUpdatedAt'>, since: number) =>
  Math.max(query.dataUpdatedAt, query.errorUpdatedAt) >= since;

export function SponsorshipProvider({
  connection,
  publicKey,
  identityValid = !!publicKey,
  children,
}: SponsorshipProviderProps): ReactNode {
  const { rpc, connected } = connection;
  const options = useClientProfile().sponsorship;
  const ready = !!publicKey && !!rpc && connected && (!options.waitsForAuth || connection.authReady === true);
  const usable = ready && identityValid;
  const client = useNodeQueryClient();
  const checkQuery = nodeQueries.sponsorshipCheck(usable ? rpc : null, publicKey ?? '', options);
  const query = useQuery(
    {
      ...checkQuery,
      // Until a new identity's first check ends, the state shown stays.
      placeholderData: (previous) => previous,
      // While unsponsored (or unknown after a failure), checked again at the
      // client's interval, in the background too.
      refetchInterval: (q) => {
        if (!options.recheckMs) return false;
        const failed = q.state.errorUpdatedAt > q.state.dataUpdatedAt;
        return failed || (q.state.data && !isSponsoredResult(q.state.data.info, options)) ? options.recheckMs : false;
      },
      refetchIntervalInBackground: true,
    },
    client,
  );
  const since = useAskedSince(checkQuery.queryKey, usable, rpc, options);

  const { refetch: readNow } = query;
  const check = useCallback(async (): Promise<void> => {
    if (usable) await readNow();
  }, [usable, readNow]);

  const failed = failedLast(query);
  const checking = usable && query.isFetching;
  // Re-checks keep the state shown; a failure counts as unsponsored until a check succeeds.
  const hasChecked = usable && answeredSince(query, since);
  const info = usable ? query.data?.info : undefined;
  const isSponsored: SponsorshipState = !usable ? null : failed ? false : info ? isSponsoredResult(info, options) : null;
  const error = usable && !checking && failed ? errorMessage(query.error, 'Failed to check sponsorship') : null;
  const sponsorPubkey = info && typeof info.sponsor_pubkey === 'string' ? info.sponsor_pubkey : null;
  const detail = useMemo(() => (info ? sponsorshipDetail(info) : null), [info]);
  const pendingClaim = (usable && query.data?.pendingClaim) || null;

  const value = useMemo<SponsorshipContextValue>(
    () => ({ isSponsored, isChecking: checking, hasChecked, error, sponsorPubkey, detail, pendingClaim, refresh: check }),
    [isSponsored, checking, hasChecked, error, sponsorPubkey, detail, pendingClaim, check],
  );
  return <SponsorshipContext.Provider value={value}>{children}</SponsorshipContext.Provider>;
}

export function useSponsorship(): SponsorshipContextValue {
  const value = useContext(SponsorshipContext);
  if (!value) throw new Error('useSponsorship must be used within a SponsorshipProvider');
  return value;
}

/**
 * The lighter flag: one get_sponsorship_info per change of the connection
 * or key (and after an approval made in this page), shared with every flag
 * of the same key asking at once; undetermined while it cannot be told or
 * after a failed check.
 */
export function useIsSponsored(
  connection: SponsorshipConnection,
  publicKey: string | null | undefined,
): SponsorshipState {
  const { rpc, connected } = connection;
  const options = useClientProfile().sponsorship;
  const usable = !!rpc && connected && !!publicKey;
  const infoQuery = nodeQueries.sponsorshipInfo(usable ? rpc : null, publicKey ?? '');
  const query = useQuery(infoQuery, useNodeQueryClient());
  const [asked, setAsked] = useState(0);

  useEffect(() => onSponsorshipChanged(() => setAsked((n) => n + 1)), []);
  const since = useAskedSince(infoQuery.queryKey, usable, rpc, asked);

  if (!usable || !query.data || failedLast(query) || query.dataUpdatedAt < since) return null;
  return isSponsoredResult(query.data, options);
}
