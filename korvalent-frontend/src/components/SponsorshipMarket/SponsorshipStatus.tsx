// The "My Status" view: the sponsorship state, or the key to share.
import type { ReactNode } from 'react';

import { shortSponsor } from '../../sponsorship/market';
import type { SponsorshipDetail, SponsorshipState } from '../../sponsorship/sponsorship';
import { userAddress } from '../../profile/userIds';
import { CopyKey } from './shared';

export interface SponsorshipStatusProps {
  publicKey: string | null;
  isSponsored: SponsorshipState;
  sponsorPubkey: string | null;
  detail: SponsorshipDetail | null;
}

export function SponsorshipStatus({ publicKey, isSponsored, sponsorPubkey, detail }: SponsorshipStatusProps): ReactNode {
  if (!publicKey) return <p className="kv-muted">No identity loaded.</p>;
  if (isSponsored) {
    return (
      <div className="kv-panel">
        <h3>Sponsorship Status</h3>
        <div className="kv-figures">
          <span className="kv-muted">Status:</span>
          <span className="kv-ok">Active</span>
          {sponsorPubkey && (
            <>
              <span className="kv-muted">Sponsored by:</span>
              <span className="kv-mono">{shortSponsor(sponsorPubkey)}</span>
            </>
          )}
          {detail?.isGenesis && (
            <>
              <span className="kv-muted">Type:</span>
              <span>Genesis identity</span>
            </>
          )}
          {detail?.probationary && (
            <>
              <span className="kv-muted">Probation:</span>
              <span>Active (180-day trial)</span>
            </>
          )}
          {detail?.isUnderPenalty && (
            <>
              <span className="kv-muted">Penalty:</span>
              <span className="kv-bad">Under penalty</span>
            </>
          )}
          <span className="kv-muted">Depth:</span>
          <span>{detail?.depth ?? 0}</span>
          {detail?.createdAt ? (
            <>
              <span className="kv-muted">Since:</span>
              <span>{new Date(detail.createdAt * 1000).toLocaleDateString()}</span>
            </>
          ) : null}
        </div>
      </div>
    );
  }
  return (
    <div className="kv-panel">
      <div className="kv-figures">
        <span className="kv-muted">Status:</span>
        <span className="kv-warn">Not sponsored</span>
      </div>
      <p>Your public key (share this with potential sponsors):</p>
      <CopyKey value={userAddress(publicKey)} />
      <p className="kv-hint">
        Share this with an existing member who can sponsor you, or browse the &quot;Find a Sponsor&quot; tab to claim an open offer.
      </p>
    </div>
  );
}
