// The banners that tell an unsponsored user so, in each client's form (each
// layout places it through SponsorshipBanner), and the search results'
// sponsorship badge.
import { type ReactNode, useRef, useState } from 'react';

import { useClientProfile } from '../client/profile';
import { notifySponsorshipChanged, type PendingClaimInfo, type SponsorshipState } from '../sponsorship/sponsorship';
import { Icon } from './icons';
import { useTopStrip } from './topStrips';
import { useCopyFeedback } from './useCopyFeedback';

const NOT_SPONSORED = 'Your identity is not sponsored.';

export interface FixedBannerProps {
  identityValid: boolean;
  isSponsored: SponsorshipState;
  isChecking: boolean;
  /** Whether a check for this identity has finished (the forum hides only during the first). */
  hasChecked: boolean;
  pendingClaim: PendingClaimInfo | null;
  /** Opens "/sponsorship". */
  onOpen: () => void;
}

/** The forum's and feed's banner along the top of the page. */
export function FixedSponsorshipBanner({ identityValid, isSponsored, isChecking, hasChecked, pendingClaim, onOpen }: FixedBannerProps): ReactNode {
  // The forum's banner stays up through its 30 s re-checks; hiding it on each
  // would shift the page every time.
  const options = useClientProfile().sponsorship;
  const shown = identityValid && isSponsored === false && !(options.bannerHidesDuringFirstCheck && isChecking && !hasChecked);
  const box = useRef<HTMLDivElement>(null);

  useTopStrip('sponsorship', box, shown, options.bannerOffset !== 'measured' ? options.bannerOffset : null);

  if (!shown) return null;
  return (
    <div className="kv-banner" role="alert" ref={box}>
      <Icon name="info" />
      <div className="kv-grow">
        <strong>{NOT_SPONSORED}</strong>{' '}
        {pendingClaim
          ? 'Your claim is pending review.'
          : 'You need sponsorship from an existing member to post, reply, or vote.'}
      </div>
      <button type="button" className="kv-button kv-button-primary" onClick={onOpen}>
        {pendingClaim ? 'View Status' : 'Find a Sponsor'}
      </button>
    </div>
  );
}

export interface GetSponsoredModalSlotProps {
  isOpen: boolean;
  onClose: () => void;
  /** Called with true when the node sponsored the identity at once. */
  onClaimed: (sponsoredAtOnce: boolean) => void;
}

export interface InlineBannerProps {
  hasIdentity: boolean;
  isSponsored: SponsorshipState;
  /** The find-a-sponsor dialog the banner's button opens. */
  renderModal: (props: GetSponsoredModalSlotProps) => ReactNode;
}

/** A banner in the flow of the page, with a find-a-sponsor dialog. */
export function InlineSponsorshipBanner({ hasIdentity, isSponsored, renderModal }: InlineBannerProps): ReactNode {
  const [open, setOpen] = useState(false);
  const [approved, setApproved] = useState(false);
  const modal = renderModal({
    isOpen: open,
    onClose: () => setOpen(false),
    onClaimed: (atOnce) => {
      if (!atOnce) return;
      setApproved(true);
      // The gate reads the flag: it must learn of the approval too.
      notifySponsorshipChanged();
    },
  });
  if (!hasIdentity || isSponsored !== false || approved) return modal;
  return (
    <>
      <div className="kv-banner kv-banner-inline" role="alert">
        <Icon name="info" />
        <div className="kv-grow">
          <strong>{NOT_SPONSORED}</strong> You need sponsorship from an existing member to post, reply, or react.
        </div>
        <button type="button" className="kv-button kv-button-primary" onClick={() => setOpen(true)}>
          Find a Sponsor
        </button>
      </div>
      {modal}
    </>
  );
}

export interface ExplainedBannerProps {
  hasIdentity: boolean;
  identityResolved: boolean;
  isSponsored: SponsorshipState;
  publicKey: string;
}

/** A banner above the page that explains how to get sponsored. */
export function ExplainedSponsorshipBanner({ hasIdentity, identityResolved, isSponsored, publicKey }: ExplainedBannerProps): ReactNode {
  const [explain, setExplain] = useState(false);
  const copy = useCopyFeedback('[SponsorshipBanner] Copy failed:');
  if (!hasIdentity || !identityResolved || isSponsored !== false) return null;
  return (
    <div className="kv-banner kv-banner-inline kv-banner-stack" role="alert">
      <div className="kv-banner-row">
        <Icon name="info" />
        <div className="kv-grow">
          <strong>{NOT_SPONSORED}</strong> You need sponsorship from an existing member before you can create or edit pages.
        </div>
        <button type="button" className="kv-button kv-button-primary" aria-expanded={explain} onClick={() => setExplain((e) => !e)}>
          {explain ? 'Hide' : 'Get Sponsored'}
        </button>
      </div>
      {explain ? (
        <div>
          <ol>
            <li>Share your public key (below) with an existing sponsored member.</li>
            <li>They create a sponsorship offer or invite for your key.</li>
            <li>
              Once your identity is recorded on-chain you can create and edit wiki pages — no proof-of-work is spent until then.
            </li>
          </ol>
          <div>Your public key:</div>
          <code className="kv-mono kv-break">
            {publicKey}
          </code>{' '}
          <button
            type="button"
            className="kv-button"
            onClick={() => void copy.copy(publicKey)}
          >
            {copy.copied ? 'Copied' : 'Copy'}
          </button>
        </div>
      ) : null}
    </div>
  );
}

/** On thread and reply results posted through a sponsorship. */
export function SponsoredBadge({ data }: { data: { sponsorshipId?: unknown } | null | undefined }): ReactNode {
  if (!data || typeof data.sponsorshipId !== 'string' || !data.sponsorshipId) return null;
  return (
    <span className="kv-badge" title="Posted via sponsorship">
      <Icon name="heart" size={12} />
      Sponsored
    </span>
  );
}
