// The wiki's sponsorship banner: its signer and its own sponsorship check.
import { ExplainedSponsorshipBanner, useClientSigner, useIsSponsored, useRpc } from 'korvalent-frontend';
import type { ReactNode } from 'react';

export function WikiSponsorshipBanner(): ReactNode {
  const rpc = useRpc();
  const identity = useClientSigner();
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
