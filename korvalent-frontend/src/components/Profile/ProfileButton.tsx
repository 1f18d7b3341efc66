// The forum's header button: the node identity, then the settings link.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { AddressDisplay } from '../AddressDisplay';
import './profile.css';

export interface ProfileButtonProps {
  embedded: boolean;
  identity: { address: string } | null;
  loading: boolean;
}

export function ProfileButton({ embedded, identity, loading }: ProfileButtonProps): ReactNode {
  const settings = (
    <Link className="kv-icon-button" to="/settings" title="Settings" aria-label="Settings">
      ⚙
    </Link>
  );
  if (embedded) return settings;
  return (
    <span className="kv-profile-button">
      {loading ? (
        <Link className="kv-button" to="/identity">
          <span aria-hidden="true">...</span> Loading...
        </Link>
      ) : identity ? (
        <Link className="kv-button" to="/identity" aria-label={`Identity: ${identity.address}`}>
          <strong>{identity.address.slice(3, 5).toUpperCase()}</strong> <AddressDisplay address={identity.address} showCopy={false} />
        </Link>
      ) : (
        <Link className="kv-button" to="/identity" aria-label="Create Identity">
          <strong>?</strong> No Node Identity
        </Link>
      )}
      {settings}
    </span>
  );
}
