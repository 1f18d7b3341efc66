// The sponsorship banner a layout places in one line, wired to the identity
// context and the sponsorship provider. A client that keeps its identity or
// its sponsorship check elsewhere wires one of the banner forms
// (components/Sponsorship) itself.
import { type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { useIdentityContext } from '../providers/IdentityProvider';
import { useSponsorship } from '../providers/SponsorshipProvider';
import { FixedSponsorshipBanner } from './Sponsorship';

/** The identity provider's identity and the sponsorship provider's check; the button opens "/sponsorship". */
export function SponsorshipBanner(): ReactNode {
  const { hasValidIdentity } = useIdentityContext();
  const { isSponsored, isChecking, hasChecked, pendingClaim } = useSponsorship();
  const navigate = useNavigate();
  return (
    <FixedSponsorshipBanner
      identityValid={hasValidIdentity}
      isSponsored={isSponsored}
      isChecking={isChecking}
      hasChecked={hasChecked}
      pendingClaim={pendingClaim}
      onOpen={() => navigate('/sponsorship')}
    />
  );
}
