// The market's lists: the public offers (paged) and one's own offers (a
// fresh signed listing per request, polled while any offer is unexpired).
import { useInfiniteQuery, useQuery, type InfiniteData } from '@tanstack/react-query';
import { useCallback, useMemo, useRef, useState } from 'react';

import type { OfferType } from '../ids/identifiers';
import {
  HIDDEN_ONBOARDING_SPONSORS,
  MARKET_TEXTS,
  isHiddenSponsor,
  type Signed,
} from '../sponsorship/market';
import { nodeKeys, nodeQueries, sponsorshipOffersQuery, useNodeQueryClient } from '../reads/nodeQueries';
import { useRpc } from '../providers/RpcProvider';
import { errorMessage } from '../rpc/rpcErrors';
import type { ListSponsorshipOffersResult, MySponsorshipOfferSummary, SponsorshipOfferDetail, SponsorshipOfferSummary } from '../types/node';
import { useLastFailure } from '../reads/useNodePoll';

export const MY_OFFERS_POLL_MS = 30_000;
const NO_OFFERS: MySponsorshipOfferSummary[] = [];

export interface SponsorshipOffersOptions {
  offerType?: OfferType | null;
  /** The forum drops hidden sponsors inside the hook; the feed in its page. */
  hideSponsors?: ReadonlySet<string> | null;
}

export interface SponsorshipOffersValue {
  offers: SponsorshipOfferSummary[];
  total: number;
  hasMore: boolean;
  isLoading: boolean;
  error: string | null;
  refresh(): Promise<void>;
  loadMore(): Promise<void>;
}

export function useSponsorshipOffers({ offerType = null, hideSponsors = null }: SponsorshipOffersOptions = {}): SponsorshipOffersValue {
  const { rpc, connected } = useRpc();
  const client = useNodeQueryClient();
  const usable = Boolean(rpc && connected);
  const query = useInfiniteQuery(sponsorshipOffersQuery(usable ? rpc : null, offerType), client);
  const failed = useLastFailure(query);
  // Applied as pages arrive: a set built anew on every render must not reload.
  const hidden = useRef(hideSponsors);
  hidden.current = hideSponsors;

  const pages = query.data?.pages;
  const offers = useMemo(() => {
    const hide = hidden.current;
    const listed = (pages ?? []).flatMap((page) => (Array.isArray(page.offers) ? page.offers : []));
    return hide ? listed.filter((o) => !isHiddenSponsor(o.sponsor_pubkey, hide)) : listed;
  }, [pages]);
  const last = pages?.[pages.length - 1];

  const { refetch: readAgain, fetchNextPage } = query;
  // A refresh reads the first page alone again, as a new list.
  const refresh = useCallback(async () => {
    if (!usable) return;
    client.setQueryData<InfiniteData<ListSponsorshipOffersResult, number>>(nodeKeys.sponsorshipOffers(offerType), (data) =>
      data ? { pages: data.pages.slice(0, 1), pageParams: data.pageParams.slice(0, 1) } : data,
    );
    await readAgain();
  }, [usable, client, readAgain, offerType]);
  const hasMore = last?.has_more === true;
  const loadMore = useCallback(async () => {
    const busy = client.getQueryState(nodeKeys.sponsorshipOffers(offerType))?.fetchStatus === 'fetching';
    if (hasMore && !busy) await fetchNextPage();
  }, [hasMore, fetchNextPage, client, offerType]);
  return {
    offers,
    total: typeof last?.total === 'number' ? last.total : 0,
    hasMore,
    isLoading: query.isFetching,
    error: failed ? errorMessage(failed, MARKET_TEXTS.fetchOffersFailed) : null,
    refresh,
    loadMore,
  };
}

/** The forum's hook form: hidden sponsors dropped from each page. */
export const useVisibleSponsorshipOffers = (offerType: OfferType | null = null) =>
  useSponsorshipOffers({ offerType, hideSponsors: HIDDEN_ONBOARDING_SPONSORS });

export interface MySponsorshipOffersValue {
  offers: MySponsorshipOfferSummary[];
  isLoading: boolean;
  error: string | null;
  refresh(): Promise<void>;
  totalPendingClaims: number;
  getOfferDetail(offerId: string): Promise<SponsorshipOfferDetail | null>;
  detailError: string | null;
  clearDetailError(): void;
}

export function useMySponsorshipOffers(identity: Signed | null, ready = true): MySponsorshipOffersValue {
  const { rpc, connected } = useRpc();
  const client = useNodeQueryClient();
  const [detailError, setDetailError] = useState<string | null>(null);
  const can = Boolean(rpc && connected && identity && ready);
  const query = useQuery(
    {
      ...nodeQueries.mySponsorshipOffers(can ? rpc : null, identity),
      // Polled while any offer is unexpired.
      refetchInterval: (q) => (q.state.data?.some((o) => !o.is_expired) ? MY_OFFERS_POLL_MS : false),
    },
    client,
  );
  const failed = useLastFailure(query);
  const identityRef = useRef(identity);
  identityRef.current = identity;

  const { refetch: readAgain } = query;
  const refresh = useCallback(async () => {
    if (can) await readAgain();
  }, [can, readAgain]);

  const getOfferDetail = useCallback(
    async (offerId: string) => {
      if (!rpc) return null;
      try {
        const detail = await client.fetchQuery(nodeQueries.sponsorshipOffer(rpc, offerId, identityRef.current?.publicKey ?? null));
        setDetailError(null);
        return detail;
      } catch (caught) {
        setDetailError(errorMessage(caught, MARKET_TEXTS.detailFailed));
        return null;
      }
    },
    [rpc, client],
  );

  const offers = query.data ?? NO_OFFERS;
  const totalPendingClaims = offers.reduce((sum, o) => sum + (typeof o.slots_pending === 'number' ? o.slots_pending : 0), 0);
  return {
    offers,
    isLoading: query.isFetching,
    error: failed ? errorMessage(failed, MARKET_TEXTS.fetchOffersFailed) : null,
    refresh,
    totalPendingClaims,
    getOfferDetail,
    detailError,
    clearDetailError: useCallback(() => setDetailError(null), []),
  };
}
