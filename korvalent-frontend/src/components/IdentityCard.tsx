// The browser identity at a glance: avatar initials, address, creation date
// and the difficulty of its identity proof of work.
import type { ReactNode } from 'react';

import type { StoredIdentity } from '../identity/identityStore';
import { AddressDisplay } from './AddressDisplay';

export interface IdentityCardProps {
  identity: StoredIdentity;
  className?: string;
}

export function IdentityCard({ identity, className }: IdentityCardProps): ReactNode {
  return (
    <div className={['korvalent-identity-card', className].filter(Boolean).join(' ')}>
      <div className="korvalent-identity-avatar" aria-hidden="true">
        {identity.address.slice(3, 5).toUpperCase()}
      </div>
      <dl>
        <dt>Your Address</dt>
        <dd>
          <AddressDisplay address={identity.address} />
        </dd>
        <dt>Created</dt>
        <dd>{new Date(identity.createdAt * 1000).toLocaleDateString()}</dd>
        {identity.powSolution && (
          <>
            <dt>PoW Difficulty</dt>
            <dd>{identity.powSolution.difficulty}</dd>
          </>
        )}
      </dl>
      <span className="korvalent-identity-badge">Verified Identity</span>
    </div>
  );
}
