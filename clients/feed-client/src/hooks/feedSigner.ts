// The feed identity as the signer of actions, in either mode: the node's
// key and sign_message in node mode, the stored key pair in browser mode.
import { cancelMining, computePowViaWorker, useClientSigner, type ActionPowWorkerClient, type ActionSigner } from 'korvalent-frontend';
import { useMemo } from 'react';

export interface FeedSigned {
  publicKey: string;
  publicKeyBytes: Uint8Array;
  signer: ActionSigner;
}

export function useFeedSigned(): FeedSigned | null {
  const { hasIdentity, publicKey, publicKeyBytes, sign } = useClientSigner();
  return useMemo(
    () => (hasIdentity && publicKey && publicKeyBytes ? { publicKey, publicKeyBytes, signer: { sign } } : null),
    [hasIdentity, publicKey, publicKeyBytes, sign],
  );
}

/** Mines in the page's worker pool (started with the client root), so the page stays live. */
export const feedPowWorker: ActionPowWorkerClient = { computePowViaWorker, cancelMining };
