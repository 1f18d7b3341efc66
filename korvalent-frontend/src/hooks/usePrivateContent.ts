// Node-managed encryption for private spaces in node mode: the node holds
// the space key and makes or opens the "[PRIVATE:v1:" envelope. Both calls
// answer null when they cannot be made; a caller must then send nothing,
// never the plaintext.
import { useCallback } from 'react';

import { errorMessage } from '../rpc/rpcErrors';
import { useRpc } from '../providers/RpcProvider';

export interface PrivateContentOptions {
  /** The forum waits for request authentication as well as the connection. */
  requireAuth?: boolean;
  logger?: { warn(...args: unknown[]): void };
}

export interface PrivateContentValue {
  encryptForSpace(spaceId: string, plaintext: string): Promise<string | null>;
  decryptForSpace(spaceId: string, envelope: string): Promise<string | null>;
  /** As encryptForSpace, but a call that failed (the node unreachable, a refusal) throws its error, so that a caller can say which. */
  encryptForSpaceOrThrow(spaceId: string, plaintext: string): Promise<string | null>;
}

export function usePrivateContent(options: PrivateContentOptions = {}): PrivateContentValue {
  const { rpc, connected, authReady } = useRpc();
  const usable = rpc !== null && connected && (!options.requireAuth || authReady === true);
  const log = options.logger ?? console;

  const call = useCallback(
    async (kind: 'encrypt' | 'decrypt', spaceId: string, content: string): Promise<string | null> => {
      if (!usable || !rpc) return null;
      try {
        const result = await rpc.call(`${kind}_private_content`, { space_id: spaceId, content });
        return typeof result?.content === 'string' ? result.content : null;
      } catch (error) {
        // The content is not logged: it is a secret either way round.
        log.warn(`[PrivateContent] ${kind} failed:`, errorMessage(error, 'error'));
        return null;
      }
    },
    [usable, rpc, log],
  );

  const encryptForSpace = useCallback((s: string, p: string) => call('encrypt', s, p), [call]);
  const decryptForSpace = useCallback((s: string, e: string) => call('decrypt', s, e), [call]);
  const encryptForSpaceOrThrow = useCallback(
    async (spaceId: string, content: string) => {
      if (!usable || !rpc) return null;
      const result = await rpc.call('encrypt_private_content', { space_id: spaceId, content });
      return typeof result?.content === 'string' ? result.content : null;
    },
    [usable, rpc],
  );
  return { encryptForSpace, decryptForSpace, encryptForSpaceOrThrow };
}
