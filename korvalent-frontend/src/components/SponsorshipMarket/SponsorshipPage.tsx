// The "/sponsorship" page of the forum and the feed: find a sponsor, the
// own offers with their claims, and the status view.
import { useState, type ReactNode } from 'react';

import { useMySponsorshipOffers, useSponsorshipOffers } from '../../hooks/useSponsorshipMarket';
import {
  HIDDEN_ONBOARDING_SPONSORS,
  MARKET_TEXTS,
  approveSponsorshipClaim,
  cancelSponsorshipOffer,
  isHiddenSponsor,
  offerTypeLabel,
  rejectSponsorshipClaim,
  type Signed,
} from '../../sponsorship/market';
import { useClientProfile } from '../../client/profile';
import type { MarketTab } from '../../sponsorship/marketOptions';
import { errorMessage } from '../../rpc/rpcErrors';
import type { PendingClaimInfo, SponsorshipDetail, SponsorshipState } from '../../sponsorship/sponsorship';
import { userAddress } from '../../profile/userIds';
import { useRpc } from '../../providers/RpcProvider';
import { ClaimOfferModal } from './ClaimOfferModal';
import { CreateOfferModal } from './CreateOfferModal';
import { ClaimantName, CopyKey, SponsorName } from './shared';
import { SponsorshipOfferCard } from './SponsorshipOfferCard';
import { SponsorshipStatus } from './SponsorshipStatus';
import type { SponsorshipOfferDetail, SponsorshipOfferSummary } from '../../types/node';

export interface SponsorshipPageProps {
  identity: Signed | null;
  isSponsored: SponsorshipState;
  sponsorPubkey: string | null;
  detail: SponsorshipDetail | null;
  pendingClaim: PendingClaimInfo | null;
  /** Re-checks the sponsorship state (the feed does it after a claim). */
  recheck?: () => void;
  /** The feed's "Create Invite Link" action; `reloadOffers` reads the own offers again once a link exists. */
  onCreateInvite?: (reloadOffers: () => void) => void;
  /** Asks before cancelling and rejecting (default: window.confirm). */
  confirm?: (text: string) => boolean;
}

function EmptyState({ title, text }: { title: string | null; text: string }): ReactNode {
  return (
    <div className="kv-empty">
      {title && <strong>{title}</strong>}
      <p>{text}</p>
    </div>
  );
}

export function SponsorshipPage({
  identity,
  isSponsored,
  sponsorPubkey,
  detail,
  pendingClaim,
  recheck,
  onCreateInvite,
  confirm = (t) => window.confirm(t),
}: SponsorshipPageProps): ReactNode {
  const { rpc } = useRpc();
  const options = useClientProfile().sponsorshipMarket;
  const { texts } = options;
  const hidesInHook = options.hidesOnboardingSponsors === 'inOfferHook';
  const [tab, setTab] = useState<MarketTab>(() => (isSponsored === true ? 'my-offers' : 'find'));
  const publicOffers = useSponsorshipOffers({ hideSponsors: hidesInHook ? HIDDEN_ONBOARDING_SPONSORS : null });
  const mine = useMySponsorshipOffers(identity);
  const [claiming, setClaiming] = useState<SponsorshipOfferSummary | null>(null);
  const [creating, setCreating] = useState(false);
  const [claims, setClaims] = useState<SponsorshipOfferDetail | null>(null);
  const [detailLoading, setDetailLoading] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);

  const switchTab = (next: MarketTab) => {
    setTab(next);
    setClaims(null);
  };

  const visible = publicOffers.offers.filter(
    (o) => o.sponsor_pubkey !== identity?.publicKey && (hidesInHook || !isHiddenSponsor(o.sponsor_pubkey)),
  );

  const viewClaims = async (offerId: string) => {
    setDetailLoading(true);
    const loaded = await mine.getOfferDetail(offerId);
    setDetailLoading(false);
    if (loaded) setClaims(loaded);
  };

  // Each decision shows its failure in the view; nothing changes otherwise.
  const act = async (fallback: string, body: () => Promise<void>) => {
    if (!rpc || !identity) return;
    setActionError(null);
    try {
      await body();
    } catch (caught) {
      const message = errorMessage(caught, fallback);
      console.error('[Sponsorship]', fallback, message);
      setActionError(message);
    }
  };
  const cancel = (offerId: string) => {
    if (!confirm(MARKET_TEXTS.cancelConfirm)) return;
    void act(MARKET_TEXTS.cancelFailed, async () => {
      await cancelSponsorshipOffer(rpc!, identity!, offerId);
      await mine.refresh();
      setClaims(null);
    });
  };
  const decideClaim = (approve: boolean, claimant: string) => {
    if (!claims) return;
    if (!approve && !confirm(MARKET_TEXTS.rejectConfirm)) return;
    const offerId = claims.offer_id;
    void act(approve ? MARKET_TEXTS.approveFailed : MARKET_TEXTS.rejectFailed, async () => {
      await (approve ? approveSponsorshipClaim : rejectSponsorshipClaim)(rpc!, identity!, offerId, claimant);
      await viewClaims(offerId);
      await mine.refresh();
    });
  };

  const pending = mine.totalPendingClaims;
  const tabs: MarketTab[] = ['find', 'my-offers', 'status'];

  return (
    <div className="kv-root kv-market-page">
      <h1>Sponsorship</h1>
      <div className="kv-tabs" role="tablist">
        {tabs.map((t) => {
          const { label, tooltip } = texts.tabs[t];
          return (
            <button key={t} type="button" role="tab" className="kv-tab" aria-selected={tab === t} title={tooltip} onClick={() => switchTab(t)}>
              {label}
              {t === 'my-offers' && pending > 0 && (
                <span className="kv-count" title={options.pendingBadgeTooltip ? `${pending} pending application${pending === 1 ? '' : 's'} to review` : undefined}>
                  {pending}
                </span>
              )}
            </button>
          );
        })}
      </div>

      {actionError && (
        <p className="kv-error-text" role="alert">
          {actionError}{' '}
          <button type="button" className="kv-button" onClick={() => setActionError(null)}>
            Dismiss
          </button>
        </p>
      )}

      {tab === 'find' && (
        <section>
          {pendingClaim && (
            <div className="kv-panel kv-warn kv-market-notice">
              <strong>You have a pending claim.</strong>{' '}
              {options.showsDisplayNames ? (
                <>
                  Your application to <SponsorName sponsorKey={pendingClaim.sponsorPubkey} /> is awaiting review. You can still browse
                  other offers.
                </>
              ) : (
                <>Your application to sponsor {pendingClaim.sponsorPubkey.slice(0, 8)}... is awaiting review. You can still browse other offers.</>
              )}
            </div>
          )}
          <div className="kv-market-bar">
            <p className="kv-muted">{texts.findIntro}</p>
            <button type="button" className="kv-button" disabled={publicOffers.isLoading} onClick={() => void publicOffers.refresh()}>
              Refresh
            </button>
          </div>
          <div className="kv-panel kv-market-notice">
            <strong>How Sponsorship Works</strong>
            <ol>
              <li>Browse open offers below and claim one that fits</li>
              <li>Your claim is sent to the sponsor for review</li>
              <li>The sponsor approves or rejects your request</li>
              <li>Once approved, your identity is recorded on-chain and you can post</li>
            </ol>
            {identity && (
              <div>
                Your public key: <CopyKey value={userAddress(identity.publicKey)} />
              </div>
            )}
          </div>
          {publicOffers.error && <p className="kv-error-text">{publicOffers.error}</p>}
          {publicOffers.isLoading && visible.length === 0 && <p className="kv-muted">Loading offers...</p>}
          {!publicOffers.isLoading && !publicOffers.error && visible.length === 0 && (
            <EmptyState title={texts.findEmptyTitle} text={texts.findEmptyText} />
          )}
          {visible.map((o) => (
            <SponsorshipOfferCard
              key={o.offer_id}
              offer={o}
              onClaim={setClaiming}
              claimDisabled={options.pendingClaimBlocksAllOffers ? pendingClaim !== null : pendingClaim?.offerId === o.offer_id}
            />
          ))}
          {publicOffers.hasMore && (
            <button type="button" className="kv-button" disabled={publicOffers.isLoading} onClick={() => void publicOffers.loadMore()}>
              {publicOffers.isLoading ? 'Loading...' : 'Load More'}
            </button>
          )}
        </section>
      )}

      {tab === 'my-offers' && (
        <section>
          {options.showsDetailError && mine.detailError && (
            <p className="kv-error-text" role="alert">
              {MARKET_TEXTS.detailFailed}{' '}
              <button type="button" className="kv-button" onClick={mine.clearDetailError}>
                Dismiss
              </button>
            </p>
          )}
          {claims ? (
            <div>
              <button type="button" className="kv-button" onClick={() => setClaims(null)}>
                ← Back to My Offers
              </button>
              <h2>Offer Claims</h2>
              <div className="kv-figures">
                <span className="kv-muted">Offer ID:</span>
                <span className="kv-mono">{claims.offer_id}</span>
                <span className="kv-muted">Type:</span>
                <span>{offerTypeLabel(claims.offer_type, 'card')}</span>
                <span className="kv-muted">Slots:</span>
                <span>{`${claims.slots_remaining} of ${claims.slots_total} remaining`}</span>
              </div>
              {detailLoading && <p className="kv-muted">Updating...</p>}
              {(claims.pending_claims ?? []).length === 0 ? (
                <p className="kv-empty">No pending claims for this offer.</p>
              ) : (
                (claims.pending_claims ?? []).map((c) => (
                  <div key={c.claimant_pubkey} className="kv-panel kv-claim-card">
                    <div className="kv-figures">
                      <span className="kv-muted">Claimant:</span>
                      <ClaimantName claimant={c.claimant_pubkey} />
                      <span className="kv-muted">Claimed:</span>
                      <span>{new Date(c.claimed_at * 1000).toLocaleString()}</span>
                      {c.application_text && (
                        <>
                          <span className="kv-muted">Application:</span>
                          <span className="kv-claim-application">{c.application_text}</span>
                        </>
                      )}
                    </div>
                    <div className="kv-market-buttons kv-market-buttons-spaced">
                      <button type="button" className="kv-button kv-button-primary" onClick={() => decideClaim(true, c.claimant_pubkey)}>
                        Approve
                      </button>
                      <button type="button" className="kv-button kv-button-danger" onClick={() => decideClaim(false, c.claimant_pubkey)}>
                        Reject
                      </button>
                    </div>
                  </div>
                ))
              )}
            </div>
          ) : (
            <>
              <div className="kv-market-bar">
                <p className="kv-muted">{texts.myOffersIntro}</p>
                <span className="kv-market-buttons">
                  <button type="button" className="kv-button" onClick={() => void mine.refresh()}>
                    Refresh
                  </button>
                  {options.offersInviteLinks && onCreateInvite && (
                    <button type="button" className="kv-button" onClick={() => onCreateInvite(() => void mine.refresh())}>
                      Create Invite Link
                    </button>
                  )}
                  <button type="button" className="kv-button kv-button-primary" onClick={() => setCreating(true)}>
                    Create Offer
                  </button>
                </span>
              </div>
              {mine.error && <p className="kv-error-text">{mine.error}</p>}
              {mine.isLoading && mine.offers.length === 0 && <p className="kv-muted">Loading your offers...</p>}
              {!mine.isLoading && !mine.error && mine.offers.length === 0 && (
                <EmptyState title={texts.myOffersEmptyTitle} text={texts.myOffersEmptyText} />
              )}
              {identity &&
                mine.offers.map((o) => (
                  <SponsorshipOfferCard
                    key={o.offer_id}
                    isOwner
                    offer={{
                      offer_id: o.offer_id,
                      sponsor_pubkey: identity.publicKey,
                      offer_type: o.offer_type,
                      slots_total: o.slots_total,
                      slots_remaining: o.slots_total - o.slots_claimed,
                      expires_at: o.expires_at,
                      requirements: { min_pow_difficulty: 0, application_required: false },
                    }}
                    pendingClaimsCount={o.slots_pending}
                    onViewClaims={(id) => void viewClaims(id)}
                    onCancel={cancel}
                  />
                ))}
            </>
          )}
        </section>
      )}

      {tab === 'status' && (
        <SponsorshipStatus publicKey={identity?.publicKey ?? null} isSponsored={isSponsored} sponsorPubkey={sponsorPubkey} detail={detail} />
      )}

      <ClaimOfferModal
        isOpen={claiming !== null}
        offer={claiming}
        identity={identity}
        onClose={() => setClaiming(null)}
        onSuccess={() => {
          void publicOffers.refresh();
          if (options.rechecksAfterClaim) recheck?.();
        }}
      />
      <CreateOfferModal isOpen={creating} identity={identity} onClose={() => setCreating(false)} onSuccess={() => void mine.refresh()} />
    </div>
  );
}
