// The key a browser member seals with: the held one only while the node
// still lists the space at that key's version. A newer version is adopted
// from the member's box in the listing first; a key the listing has
// superseded is never used, since the member who was removed holds it;
// nor is one older than a version this page has already seen listed, when
// the listing cannot be read again to settle it.
import { useCallback } from 'react';

import type { Logger } from '../shared/logger';
import type { NodeCall } from '../rpc/nodeMethods';
import { getNodeQueryClient, nodeQueries } from '../reads/nodeQueries';
import { toPrivateSpaceInfo } from '../privateSpaces/privateSpaces';
import type { RawPrivateSpace } from '../types/node';
import { spaceIdKey } from '../ids/spaceIds';
import { errorMessage } from '../rpc/rpcErrors';
import { useRpc } from '../providers/RpcProvider';
import { useSpaceKeyStore } from './usePrivateSpaceKeys';
import { adoptRotatedKeys, type RotatedKeyAdoption } from './usePrivateSpaceLists';

/**
 * Why nothing may be sealed: no key held, no longer listed, a newer version
 * whose box does not open, or (`unconfirmed`) a newer version seen before
 * whose listing cannot be read now.
 */
export type SpaceKeyRefusal = 'no-key' | 'not-member' | 'superseded' | 'unconfirmed';
export type CurrentSpaceKey = { key: Uint8Array; keyVersion: number } | { refused: SpaceKeyRefusal };

/**
 * Reads the account's listing and settles the space's key. A listing that
 * cannot be read leaves the held key in use only when no newer version was
 * seen in an earlier listing (the node that failed the read will most likely
 * fail the submission too); behind one, the listing is read once more, and
 * failing that nothing is sealed: after a kick the older key is the one the
 * removed member still holds.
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
  const cache = getNodeQueryClient();
  const query = nodeQueries.privateSpaces(rpc, accountKey);
  const find = (spaces: readonly RawPrivateSpace[] | undefined) =>
    spaces?.map((s) => toPrivateSpaceInfo(s)).find((s) => spaceIdKey(s.spaceId) === spaceIdKey(spaceId));
  let listed;
  try {
    listed = find(await cache.fetchQuery(query));
  } catch (caught) {
    logger.warn('[PrivateSpaces] The key version could not be checked:', errorMessage(caught, 'error'));
    // A failed read keeps the last listing that answered in the cache.
    const seen = find(cache.getQueryData(query.queryKey));
    if (!seen || seen.keyVersion <= held.keyVersion) return { key: held.spaceKey, keyVersion: held.keyVersion };
    try {
      listed = find(await cache.fetchQuery(query));
    } catch (again) {
      logger.warn('[PrivateSpaces] Not sealed under an older key than the one listed before:', errorMessage(again, 'error'));
      return { refused: 'unconfirmed' };
    }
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
