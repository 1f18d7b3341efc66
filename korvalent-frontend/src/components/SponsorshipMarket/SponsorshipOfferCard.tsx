// One offer: its sponsor, slots, expiry and requirements, with the claim
// action for others and the owner's claims and cancel actions.
import type { ReactNode } from 'react';

import { canClaim, formatTimeRemaining, offerTypeLabel } from '../../sponsorship/market';
import { SponsorName } from './shared';
import type { SponsorshipOfferSummary } from '../../types/node';

export interface SponsorshipOfferCardProps {
  offer: SponsorshipOfferSummary;
  onClaim?: (offer: SponsorshipOfferSummary) => void;
  onCancel?: (offerId: string) => void;
  onViewClaims?: (offerId: string) => void;
  pendingClaimsCount?: number;
  isOwner?: boolean;
  claimDisabled?: boolean;
}

export function SponsorshipOfferCard({
  offer,
  onClaim,
  onCancel,
  onViewClaims,
  pendingClaimsCount = 0,
  isOwner = false,
  claimDisabled = false,
}: SponsorshipOfferCardProps): ReactNode {
  const now = Math.floor(Date.now() / 1000);
  const expired = offer.expires_at < now;
  const minPow = offer.requirements?.min_pow_difficulty ?? 0;
  return (
    <div className="kv-panel kv-offer-card">
      <div className="kv-offer-card-head">
        <strong>
          Sponsor: {isOwner ? 'You' : <SponsorName sponsorKey={offer.sponsor_pubkey} />}
        </strong>
        <span className="kv-count">{offerTypeLabel(offer.offer_type, 'card')}</span>
      </div>
      <div className="kv-figures kv-offer-card-figures">
        <span className="kv-muted">Slots:</span>
        <span>{`${offer.slots_remaining} of ${offer.slots_total} remaining`}</span>
        <span className="kv-muted">Expires:</span>
        <span>{formatTimeRemaining(offer.expires_at, now)}</span>
        {offer.requirements?.application_required && (
          <>
            <span className="kv-muted">Requirements:</span>
            <span>Application required</span>
          </>
        )}
        {minPow > 0 && (
          <>
            <span className="kv-muted">Min PoW:</span>
            <span>{minPow}</span>
          </>
        )}
        {isOwner && pendingClaimsCount > 0 && (
          <>
            <span className="kv-muted">Pending claims:</span>
            <span>{pendingClaimsCount}</span>
          </>
        )}
      </div>
      <div className="kv-market-buttons kv-market-buttons-wrap">
        {canClaim(offer, isOwner, Boolean(onClaim), now) && !expired && (
          <button type="button" className="kv-button kv-button-primary" disabled={claimDisabled} onClick={() => onClaim?.(offer)}>
            Claim This Offer
          </button>
        )}
        {isOwner && pendingClaimsCount > 0 && onViewClaims && (
          <button type="button" className="kv-button" onClick={() => onViewClaims(offer.offer_id)}>
            {`View Claims (${pendingClaimsCount})`}
          </button>
        )}
        {isOwner && onCancel && (
          <button type="button" className="kv-button kv-button-danger" onClick={() => onCancel(offer.offer_id)}>
            Cancel Offer
          </button>
        )}
        {expired && <span className="kv-muted">Expired</span>}
        {!expired && offer.slots_remaining <= 0 && !isOwner && <span className="kv-muted">Fully claimed</span>}
      </div>
    </div>
  );
}
