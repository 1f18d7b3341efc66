// The forum's record of its own state in the log: once on opening, then on
// every change of route, connection, node identity or identity.
import { useIdentityContext, useNodeIdentity, useRpc } from 'korvalent-frontend';
import { useEffect, type ReactNode } from 'react';
import { useLocation } from 'react-router-dom';

import { logger } from '../lib/logger';

export function AppStateLogger(): ReactNode {
  const location = useLocation();
  const { rpc, connected } = useRpc();
  const node = useNodeIdentity();
  const { identity, isLoading, hasValidIdentity } = useIdentityContext();

  useEffect(() => {
    logger.info('[APP] ===== CLIENT OPENED =====', {
      timestamp: new Date().toISOString(),
      url: window.location.href,
      userAgent: navigator.userAgent,
    });
  }, []);

  useEffect(() => {
    logger.info('[APP] ===== APP STATE =====', {
      route: location.pathname,
      rpcConnected: connected,
      hasRpc: rpc !== null,
      nodeIdentity: node.identity ? { address: node.identity.address, publicKey: node.identity.publicKey.slice(0, 20) } : null,
      nodeLoading: node.isLoading,
      nodeError: node.error,
      identity: identity ? { address: identity.address, hasPublicKey: !!identity.publicKey } : null,
      identityLoading: isLoading,
      hasValidIdentity,
    });
  }, [location.pathname, connected, rpc, node.identity, node.isLoading, node.error, identity, isLoading, hasValidIdentity]);

  return null;
}
