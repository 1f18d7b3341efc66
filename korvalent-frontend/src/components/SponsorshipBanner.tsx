// The sponsorship banner a layout places in one line: each client's banner
// wired to where that client keeps its identity and sponsorship state.
import { type ReactNode, useMemo } from 'react';
import { useNavigate } from 'react-router-dom';

import { useChatIdentity, useWikiIdentity } from '../hooks/clientIdentity';
import type { SponsorshipClient } from '../lib/sponsorship';
import { useIdentityContext } from '../providers/IdentityProvider';
import { useRpc } from '../providers/RpcProvider';
import { useIsSponsored, useSponsorship } from '../providers/SponsorshipProvider';
import { ExplainedSponsorshipBanner, FixedSponsorshipBanner, InlineSponsorshipBanner } from './Sponsorship';
import { GetSponsoredModal } from './SponsorshipMarket/GetSponsoredModal';
import { useToast } from './Toasts';


/** The identity provider's identity and the sponsorship provider's check; the button opens "/sponsorship". */
function ProviderBanner({ client }: { client: SponsorshipClient }): ReactNode {
  const { hasValidIdentity } = useIdentityContext();
  const { isSponsored, isChecking, hasChecked, pendingClaim } = useSponsorship();
  const navigate = useNavigate();
  return (
    <FixedSponsorshipBanner
      client={client}
      identityValid={hasValidIdentity}
      isSponsored={isSponsored}
      isChecking={isChecking}
      hasChecked={hasChecked}
      pendingClaim={pendingClaim}
      onOpen={() => navigate('/sponsorship')}
    />
  );
}

/** The chat's identity, its own sponsorship check, and the find-a-sponsor dialog signing with it. */
function ChatIdentityBanner(): ReactNode {
  const rpc = useRpc();
  const { identity, hasIdentity, sign } = useChatIdentity();
  const isSponsored = useIsSponsored('chat', rpc, identity?.publicKey);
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

/** The wiki's identity and its own sponsorship check. */
function WikiIdentityBanner(): ReactNode {
  const rpc = useRpc();
  const identity = useWikiIdentity();
  const isSponsored = useIsSponsored('wiki', rpc, identity.publicKey);
  return (
    <ExplainedSponsorshipBanner
      hasIdentity={identity.hasIdentity}
      identityResolved={identity.mode !== 'pending'}
      isSponsored={isSponsored}
      publicKey={identity.publicKey ?? ''}
    />
  );
}

const BANNERS: Readonly<Record<SponsorshipClient, (props: { client: SponsorshipClient }) => ReactNode>> = {
  forum: ProviderBanner,
  feed: ProviderBanner,
  chat: ChatIdentityBanner,
  wiki: WikiIdentityBanner,
};

export function SponsorshipBanner({ client }: { client: SponsorshipClient }): ReactNode {
  const Banner = BANNERS[client];
  return <Banner client={client} />;
}
