// The identity of a client embedded in the desktop app: the node holds the
// key, so there is nothing to create or unlock, only who the user is.
import type { ReactNode } from 'react';

import { AddressDisplay } from '../../components/AddressDisplay';
import { MANAGED_BY_NODE_TEXT, RESOLVING_IDENTITY_TEXT } from './options';

export interface ManagedIdentityCardProps {
  address: string | null;
  displayName?: string | null;
  /** Characters kept at each end of the address (the feed shows 12). */
  addressChars?: number;
}

export function ManagedIdentityCard({ address, displayName, addressChars }: ManagedIdentityCardProps): ReactNode {
  return (
    <section className="korvalent-card korvalent-managed-identity">
      <h2>Your identity</h2>
      <p>{MANAGED_BY_NODE_TEXT}</p>
      {displayName && <strong className="korvalent-display-name">{displayName}</strong>}
      {address ? <AddressDisplay address={address} chars={addressChars} /> : <p>{RESOLVING_IDENTITY_TEXT}</p>}
    </section>
  );
}
