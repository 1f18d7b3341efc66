// Guards a route that needs an identity: waits while it loads, and sends a
// client without a usable browser identity to "/identity", remembering
// where it came from.
import type { ReactNode } from 'react';
import { useLocation } from 'react-router-dom';

import { Redirect } from '../../client/navigation';
import { WaveLoader } from '../../components/WaveLoader';
import { useSignerIdentity } from '../../hooks/clientIdentity';
import { isEmbedded } from '../../shared/embedding';
import { useIdentityContext } from '../../providers/IdentityProvider';
import { useClientProfile } from '../../client/profile';
import { IDENTITY_ROUTE, type IdentityRouteState } from './options';

export interface RequireIdentityProps {
  children?: ReactNode;
}

function ToIdentityPage({ needsUpgrade }: { needsUpgrade?: boolean }): ReactNode {
  const location = useLocation();
  const state: IdentityRouteState = needsUpgrade ? { from: location, needsUpgrade: true } : { from: location };
  return <Redirect to={IDENTITY_ROUTE} state={state} />;
}

// Forum and feed: the identity context. Embedded, the forum always shows
// the page (the node holds its identity); the feed still needs one.
function ContextGuard({ embeddedNeedsIdentity, children }: RequireIdentityProps & { embeddedNeedsIdentity: boolean }): ReactNode {
  const { identity, isLoading, hasValidIdentity } = useIdentityContext();
  if (isLoading) return <WaveLoader text="Loading identity..." />;
  const embedded = isEmbedded();
  if (!identity && (!embedded || embeddedNeedsIdentity)) return <ToIdentityPage />;
  if (!embedded && !hasValidIdentity) return <ToIdentityPage needsUpgrade />;
  return children;
}

// Waiting on the signer identity, a node-mode user is never sent away: the
// node's identity is still on its way.
function SignerGuard({ children }: { children?: ReactNode }): ReactNode {
  const { mode, hasIdentity, isLoading } = useSignerIdentity();
  if (isLoading) return <WaveLoader text="Loading identity..." />;
  if (mode === 'node' && !hasIdentity) return <WaveLoader text="Loading identity from node..." />;
  if (mode === 'browser' && !hasIdentity) return <ToIdentityPage />;
  return children;
}

/** The guard of the client's profile (its `identityGuard`). */
export function RequireIdentity({ children }: RequireIdentityProps): ReactNode {
  const guard = useClientProfile().identityGuard;
  if (guard.reads === 'chatIdentity') return <SignerGuard>{children}</SignerGuard>;
  return <ContextGuard embeddedNeedsIdentity={guard.embeddedNeedsIdentity}>{children}</ContextGuard>;
}
