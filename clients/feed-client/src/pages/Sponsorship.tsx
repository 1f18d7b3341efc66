// "/sponsorship": the runtime's market page with the feed's invite links on
// its "My Offers" tab.
import {
  CreateInviteLinkModal,
  SponsorshipPage,
  useClientSigner,
  useSponsorship,
  type Signed,
} from 'korvalent-frontend';
import { useMemo, useRef, useState, type ReactNode } from 'react';

export function FeedSponsorship(): ReactNode {
  const signer = useClientSigner();
  const { isSponsored, sponsorPubkey, detail, pendingClaim, refresh } = useSponsorship();
  const [inviting, setInviting] = useState(false);
  const reload = useRef<() => void>(() => {});
  const { publicKey, hasIdentity, sign } = signer;
  const identity = useMemo<Signed | null>(
    () => (publicKey && hasIdentity ? { publicKey, signer: { sign } } : null),
    [publicKey, hasIdentity, sign],
  );
  return (
    <div className="feed-page">
      <SponsorshipPage
        identity={identity}
        isSponsored={isSponsored}
        sponsorPubkey={sponsorPubkey}
        detail={detail}
        pendingClaim={pendingClaim}
        recheck={() => void refresh()}
        onCreateInvite={(reloadOffers) => {
          reload.current = reloadOffers;
          setInviting(true);
        }}
      />
      <CreateInviteLinkModal
        isOpen={inviting}
        identity={identity}
        onClose={() => setInviting(false)}
        onSuccess={() => reload.current()}
      />
    </div>
  );
}
