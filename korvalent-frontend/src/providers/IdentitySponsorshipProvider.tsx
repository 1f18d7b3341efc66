// The sponsorship check of the identity provider's identity over the node
// connection, placed by a client's root in one line.
import type { ReactNode } from 'react';

import { useIdentityContext } from './IdentityProvider';
import { useRpc } from './RpcProvider';
import { SponsorshipProvider, type SponsorshipProviderProps } from './SponsorshipProvider';

export function IdentitySponsorshipProvider({ children }: Pick<SponsorshipProviderProps, 'children'>): ReactNode {
  const rpc = useRpc();
  const { identity, hasValidIdentity } = useIdentityContext();
  return (
    <SponsorshipProvider connection={rpc} publicKey={identity?.publicKey} identityValid={hasValidIdentity}>
      {children}
    </SponsorshipProvider>
  );
}
