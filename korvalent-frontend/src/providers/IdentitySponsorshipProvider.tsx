// The sponsorship check of the identity provider's identity over the node
// connection: the forum's and the feed's roots place it in one line.
import type { ReactNode } from 'react';

import { useIdentityContext } from './IdentityProvider';
import { useRpc } from './RpcProvider';
import { SponsorshipProvider, type SponsorshipProviderProps } from './SponsorshipProvider';

export function IdentitySponsorshipProvider({ client, children }: Pick<SponsorshipProviderProps, 'client' | 'children'>): ReactNode {
  const rpc = useRpc();
  const { identity, hasValidIdentity } = useIdentityContext();
  return (
    <SponsorshipProvider client={client} connection={rpc} publicKey={identity?.publicKey} identityValid={hasValidIdentity}>
      {children}
    </SponsorshipProvider>
  );
}
