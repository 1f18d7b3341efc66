import { SponsorshipPage, useSponsorship, useNodeSigned } from 'korvalent-frontend';
import type { ReactNode } from 'react';


export function SponsorshipRoute(): ReactNode {
  const identity = useNodeSigned();
  const { isSponsored, sponsorPubkey, detail, pendingClaim, refresh } = useSponsorship();
  return (
    <SponsorshipPage
      identity={identity}
      isSponsored={isSponsored}
      sponsorPubkey={sponsorPubkey}
      detail={detail}
      pendingClaim={pendingClaim}
      recheck={() => void refresh()}
    />
  );
}
