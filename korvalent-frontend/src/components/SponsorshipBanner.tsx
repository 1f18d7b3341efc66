// The sponsorship banners a layout places in one line, each wired to where
// its clients keep the identity and the sponsorship state. Three exports
// rather than one table, so a client's bundle carries only its own.
import { type ReactNode, useMemo } from 'react';
import { useNavigate } from 'react-router-dom';

import { useChatIdentity, useWikiIdentity } from '../hooks/clientIdentity';
import { useIdentityContext } from '../providers/IdentityProvider';
import { useRpc } from '../providers/RpcProvider';
import { useIsSponsored, useSponsorship } from '../providers/SponsorshipProvider';
import { ExplainedSponsorshipBanner, FixedSponsorshipBanner, InlineSponsorshipBanner } from './Sponsorship';
import { GetSponsoredModal } from './SponsorshipMarket/GetSponsoredModal';
import { useToast } from './Toasts';


/** The forum's and feed's: the identity provider's identity and the sponsorship provider's check; the button opens "/sponsorship". */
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

/** The chat's: its identity, its own sponsorship check, and the find-a-sponsor dialog signing with it. */
export function ChatSponsorshipBanner(): ReactNode {
  const rpc = useRpc();
  const { identity, hasIdentity, sign } = useChatIdentity();
  const isSponsored = useIsSponsored(rpc, identity?.publicKey);
  const toast = useToast();
  const signed = useMemo(() => (identity ? { publicKey: identity.publicKey, signer: { sign } } : null), [identity, sign]);
  return (
    <InlineSponsorshipBanner
      hasIdentity={hasIdentity}
      isSponsored={isSponsored}
      renderModal={(p) => (
        <GetSponsoredModal {...p} identity={signed} notify={(kind, text) => (kind === 'success' ? toast.success(text) : toast.info(text))} />
      )}
    />
  );
}

/** The wiki's: its identity and its own sponsorship check. */
export function WikiSponsorshipBanner(): ReactNode {
  const rpc = useRpc();
  const identity = useWikiIdentity();
  const isSponsored = useIsSponsored(rpc, identity.publicKey);
  return (
    <ExplainedSponsorshipBanner
      hasIdentity={identity.hasIdentity}
      identityResolved={identity.mode !== 'pending'}
      isSponsored={isSponsored}
      publicKey={identity.publicKey ?? ''}
    />
  );
}
