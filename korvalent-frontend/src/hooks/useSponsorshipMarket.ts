// The market's lists: the public offers (paged) and one's own offers (a
// fresh signed listing per request, polled while any offer is unexpired).
import { useCallback, useEffect, useRef, useState } from 'react';

import type { OfferType } from '../lib/identifiers';
import {
  HIDDEN_ONBOARDING_SPONSORS,
  MARKET_TEXTS,
  getSponsorshipOffer,
  isHiddenSponsor,
  listMySponsorshipOffers,
  listSponsorshipOffers,
  type Signed,
} from '../lib/market';
import { useRpc } from '../providers/RpcProvider';
import { errorMessage } from '../lib/rpcErrors';
import type { MySponsorshipOfferSummary, SponsorshipOfferDetail, SponsorshipOfferSummary } from '../types/node';

export const MY_OFFERS_POLL_MS = 30_000;
const PAGE = 20;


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
  const [offers, setOffers] = useState<SponsorshipOfferSummary[]>([]);
  const [total, setTotal] = useState(0);
  const [hasMore, setHasMore] = useState(false);
  const [isLoading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The next offset counts what the node returned, hidden offers included.
  const nextOffset = useRef(0);
  const loading = useRef(false);
  // Read at each load: a set built anew on every render must not reload.
  const hidden = useRef(hideSponsors);
  hidden.current = hideSponsors;

  const load = useCallback(
    async (fresh: boolean) => {
      if (!rpc || !connected) return;
      if (!fresh && loading.current) return;
      loading.current = true;
      setLoading(true);
      const offset = fresh ? 0 : nextOffset.current;
      try {
        const result = await listSponsorshipOffers(rpc, offset, PAGE, offerType);
        const page = Array.isArray(result.offers) ? result.offers : [];
        nextOffset.current = offset + page.length;
        const hide = hidden.current;
        const shown = hide ? page.filter((o) => !isHiddenSponsor(o.sponsor_pubkey, hide)) : page;
        setOffers((prev) => (fresh ? shown : [...prev, ...shown]));
        setTotal(typeof result.total === 'number' ? result.total : 0);
        setHasMore(result.has_more === true);
        setError(null);
      } catch (caught) {
        setError(errorMessage(caught, MARKET_TEXTS.fetchOffersFailed));
      } finally {
        loading.current = false;
        setLoading(false);
      }
    },
    [rpc, connected, offerType],
  );

  useEffect(() => {
    void load(true);
  }, [load]);

  const refresh = useCallback(() => load(true), [load]);
  const loadMore = useCallback(async () => {
    if (hasMore && !loading.current) await load(false);
  }, [hasMore, load]);
  return { offers, total, hasMore, isLoading, error, refresh, loadMore };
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
  const [offers, setOffers] = useState<MySponsorshipOfferSummary[]>([]);
  const [isLoading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [detailError, setDetailError] = useState<string | null>(null);
  const can = Boolean(rpc && connected && identity && ready);
  const identityRef = useRef(identity);
  identityRef.current = identity;

  const refresh = useCallback(async () => {
    const who = identityRef.current;
    if (!rpc || !connected || !who || !ready) return;
    setLoading(true);
    try {
      const result = await listMySponsorshipOffers(rpc, who);
      setOffers(Array.isArray(result.offers) ? result.offers : []);
      setError(null);
    } catch (caught) {
      setError(errorMessage(caught, MARKET_TEXTS.fetchOffersFailed));
    } finally {
      setLoading(false);
    }
  }, [rpc, connected, ready, identity?.publicKey]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (can) void refresh();
  }, [can, refresh]);

  const live = offers.some((o) => !o.is_expired);
  useEffect(() => {
    if (!can || !live) return;
    const timer = setInterval(() => void refresh(), MY_OFFERS_POLL_MS);
    return () => clearInterval(timer);
  }, [can, live, refresh]);

  const getOfferDetail = useCallback(
    async (offerId: string) => {
      if (!rpc) return null;
      try {
        const detail = await getSponsorshipOffer(rpc, offerId, identityRef.current?.publicKey ?? null);
        setDetailError(null);
        return detail;
      } catch (caught) {
        setDetailError(errorMessage(caught, MARKET_TEXTS.detailFailed));
        return null;
      }
    },
    [rpc],
  );

  const totalPendingClaims = offers.reduce((sum, o) => sum + (typeof o.slots_pending === 'number' ? o.slots_pending : 0), 0);
  return {
    offers,
    isLoading,
    error,
    refresh,
    totalPendingClaims,
    getOfferDetail,
    detailError,
    clearDetailError: useCallback(() => setDetailError(null), []),
  };
}
