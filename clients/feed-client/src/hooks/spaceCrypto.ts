// Opening and sealing the texts of one private space: through the node in
// node mode, with this browser's key store in browser mode.
import { decryptWithSpaceKey, useIdentityContext, usePrivateSpaceKeys, type IdentityMode } from 'korvalent-frontend';
import { useCallback } from 'react';

import { logger } from '../lib/logger';
import { stripTitleSeparator } from '../lib/postText';
import type { SealContext } from '../lib/privateWrite';
import { useFeedSigned } from './feedSigner';
import { usePrivateContent, usePrivateSpaceIds } from './nodeReads';

export interface SpaceCrypto {
  mode: IdentityMode;
  isPrivateSpace(spaceId: string): boolean;
  /** The plaintext of an envelope (with or without the title separator), or null. */
  open(spaceId: string, envelope: string): Promise<string | null>;
  sealContext(spaceId: string): SealContext;
}

export function useSpaceCrypto(): SpaceCrypto {
  const { identity, mode = 'browser' } = useIdentityContext();
  const signed = useFeedSigned();
  const userKey = signed?.publicKey ?? identity?.publicKey ?? null;
  const ids = usePrivateSpaceIds(userKey);
  const { encryptForSpace, decryptForSpace } = usePrivateContent();
  const keys = usePrivateSpaceKeys(mode === 'browser' ? userKey : null);
  const { getSpaceKey } = keys;
  const { isPrivateSpace } = ids;

  const open = useCallback(
    async (spaceId: string, envelope: string) => {
      const bare = stripTitleSeparator(envelope);
      if (mode === 'node') return decryptForSpace(spaceId, bare);
      const key = getSpaceKey(spaceId);
      return key ? decryptWithSpaceKey(bare, key, { logger }) : null;
    },
    [mode, decryptForSpace, getSpaceKey],
  );
  const sealContext = useCallback(
    (spaceId: string): SealContext => ({
      mode,
      spaceId,
      listedPrivate: isPrivateSpace(spaceId),
      encryptThroughNode: encryptForSpace,
      keyStoreKey: getSpaceKey,
    }),
    [mode, isPrivateSpace, encryptForSpace, getSpaceKey],
  );
  return { mode, isPrivateSpace, open, sealContext };
}
