// The key a browser member seals with: the held one only while the node
// still lists the space at that key's version. A newer version is adopted
// from the member's box in the listing first; a key the listing has
// superseded is never used, since the member who was removed holds it.
import { useCallback } from 'react';

import type { Logger } from '../shared/logger';
import type { NodeCall } from '../rpc/nodeMethods';
import { getNodeQueryClient, nodeQueries } from '../reads/nodeQueries';
import { toPrivateSpaceInfo } from '../privateSpaces/privateSpaces';
import { spaceIdKey } from '../ids/spaceIds';
import { errorMessage } from '../rpc/rpcErrors';
import { useRpc } from '../providers/RpcProvider';
import { useSpaceKeyStore } from './usePrivateSpaceKeys';
import { adoptRotatedKeys, type RotatedKeyAdoption } from './usePrivateSpaceLists';

export type CurrentSpaceKey = { key: Uint8Array; keyVersion: number } | { refused: 'no-key' | 'not-member' | 'superseded' };

/**
 * Reads the account's listing and settles the space's key. A listing that
 * cannot be read says nothing about the version: the held key is used (the
 * node that failed the read will most likely fail the submission too).
 */
export async function currentSpaceKey(
  rpc: { call: NodeCall },
  accountKey: string,
  spaceId: string,
  adoption: RotatedKeyAdoption,
  logger: Pick<Logger, 'warn'> = console,
): Promise<CurrentSpaceKey> {
  const { keys } = adoption;
  await keys.load();
  const held = keys.getInfo(spaceId);
  if (!held) return { refused: 'no-key' };
  let listed;
  try {
    const spaces = await getNodeQueryClient().fetchQuery(nodeQueries.privateSpaces(rpc, accountKey));
    listed = spaces.map((s) => toPrivateSpaceInfo(s)).find((s) => spaceIdKey(s.spaceId) === spaceIdKey(spaceId));
  } catch (caught) {
    logger.warn('[PrivateSpaces] The key version could not be checked:', errorMessage(caught, 'error'));
    return { key: held.spaceKey, keyVersion: held.keyVersion };
  }
  if (!listed) return { refused: 'not-member' };
  if (listed.keyVersion > held.keyVersion) await adoptRotatedKeys([listed], adoption, logger);
  const now = keys.getInfo(spaceId);
  if (!now || now.keyVersion < listed.keyVersion) return { refused: 'superseded' };
  return { key: now.spaceKey, keyVersion: now.keyVersion };
}

/** The client's `currentSpaceKey` over its connection, key store and the account's seed. */
export function useCurrentSpaceKey(
  accountKey: string | null | undefined,
  seed: Uint8Array | null | undefined,
  logger?: Pick<Logger, 'warn'>,
): (spaceId: string) => Promise<CurrentSpaceKey> {
  const { rpc, connected } = useRpc();
  const keys = useSpaceKeyStore();
  return useCallback(
    async (spaceId: string) => {
      if (!rpc || !connected || !accountKey) {
        await keys.load();
        const held = keys.getInfo(spaceId);
        return held ? { key: held.spaceKey, keyVersion: held.keyVersion } : { refused: 'no-key' };
      }
      return currentSpaceKey(rpc, accountKey, spaceId, { keys, seed: seed ?? null }, logger);
    },
    [keys, rpc, connected, accountKey, seed, logger],
  );
}
