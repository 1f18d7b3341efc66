// The node's lists of private spaces: the account's spaces, its pending
// invitations, a space's members and the set of member space ids. Each
// fetches once the connection (and in the forum request authentication)
// is there, on demand, and in the chat every 30 seconds.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { readHexBytes } from '../lib/encoding';
import { decryptSpaceName } from '../lib/encryption';
import type { Logger } from '../lib/logger';
import {
  chatRole,
  rotatedKeyOf,
  toPendingInvite,
  toPrivateSpaceInfo,
  toSpaceMember,
  type PendingInvite,
  type PrivateSpaceClientOptions,
  type PrivateSpaceInfo,
  type SpaceMember,
} from '../lib/privateSpaces';
import { spaceIdKey } from '../lib/spaceIds';
import type { SpaceKeyStore } from '../lib/spaceKeyStore';
import { useClientProfile } from '../client/profile';
import { useRpc } from '../providers/RpcProvider';
import { errorMessage } from '../lib/rpcErrors';

export interface PrivateSpaceListOptions {
  logger?: Pick<Logger, 'error' | 'warn'>;
}

/** The private-space options of the client's profile (a client without them has no private spaces). */
export function usePrivateSpaceOptions(): Readonly<PrivateSpaceClientOptions> {
  const profile = useClientProfile();
  if (!profile.privateSpaces) throw new Error(`The ${profile.name} client has no private spaces`);
  return profile.privateSpaces;
}

interface FetchState<T> {
  data: T;
  loading: boolean;
  error: string | null;
  /** True once a read answered: an empty list before that says nothing yet. */
  loaded: boolean;
  refetch(): Promise<void>;
}


/** One list: fetched when usable, on demand, and every `refreshMs` when set. */
function useNodeList<T>(
  enabled: boolean,
  options: PrivateSpaceClientOptions,
  initial: T,
  fetcher: () => Promise<T>,
  failure: string,
  logger: Pick<Logger, 'error'> | undefined,
  keepOnError = false,
): FetchState<T> {
  const { rpc, connected, authReady } = useRpc();
  const usable = enabled && rpc !== null && connected && (!options.requireAuth || authReady === true);
  const [data, setData] = useState<T>(initial);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const fetcherRef = useRef(fetcher);
  fetcherRef.current = fetcher;
  const logRef = useRef(logger);
  logRef.current = logger;

  const refetch = useCallback(async () => {
    if (!usable) return;
    setLoading(true);
    try {
      setData(await fetcherRef.current());
      setError(null);
      setLoaded(true);
    } catch (caught) {
      if (!keepOnError) {
        const message = errorMessage(caught, failure);
        setError(message);
        (logRef.current ?? console).error('[PrivateSpaces] Failed to fetch:', message);
      }
    } finally {
      setLoading(false);
    }
  }, [usable, failure, keepOnError]);

  useEffect(() => {
    if (!usable) return;
    void refetch();
    if (!options.refreshMs) return;
    const timer = setInterval(() => void refetch(), options.refreshMs);
    return () => clearInterval(timer);
  }, [usable, refetch, options.refreshMs]);

  return { data, loading, error, loaded, refetch };
}

export interface RotatedKeyAdoption {
  /** The client's key store. */
  keys: SpaceKeyStore;
  /** The account's seed (browser mode). */
  seed: Uint8Array | null;
}

/**
 * Takes the rotated key of every listed space whose version is newer than
 * the stored one from the caller's box in the listing. A box that does not
 * open leaves the stored key in place and is logged.
 */
export async function adoptRotatedKeys(
  spaces: readonly PrivateSpaceInfo[],
  adoption: RotatedKeyAdoption,
  logger: Pick<Logger, 'warn'> = console,
): Promise<string[]> {
  const adopted: string[] = [];
  if (!adoption.seed) return adopted;
  await adoption.keys.load();
  for (const space of spaces) {
    const stored = adoption.keys.getInfo(space.spaceId);
    if (!stored || space.keyVersion <= stored.keyVersion) continue;
    const key = rotatedKeyOf(space, stored.keyVersion, adoption.seed);
    if (!key) {
      logger.warn('[PrivateSpaces] The rotated key of a space could not be opened; ask its admin to re-invite you');
      continue;
    }
    // The name is sealed with the key being replaced: kept opened, the
    // space does not lose it with the old key.
    const name = stored.spaceName === undefined ? await openedName(space, stored.spaceKey) : undefined;
    await adoption.keys.update(space.spaceId, key, space.keyVersion, name);
    adopted.push(space.spaceId);
  }
  return adopted;
}

async function openedName(space: PrivateSpaceInfo, key: Uint8Array): Promise<string | undefined> {
  const sealed = space.encryptedName && /^([0-9a-f]{2})+$/i.test(space.encryptedName) ? readHexBytes(space.encryptedName, space.encryptedName.length / 2) : null;
  return (sealed && (await decryptSpaceName(sealed, key))) || undefined;
}

export interface PrivateSpacesValue {
  spaces: PrivateSpaceInfo[];
  loading: boolean;
  error: string | null;
  /** True once the node's list arrived. */
  loaded: boolean;
  refetch(): Promise<void>;
}

export function usePrivateSpaces(
  accountKey: string | null | undefined,
  options: PrivateSpaceListOptions & { adoptRotatedKeys?: RotatedKeyAdoption } = {},
): PrivateSpacesValue {
  const { rpc } = useRpc();
  const client = usePrivateSpaceOptions();
  const adoption = options.adoptRotatedKeys;
  const logger = options.logger;
  const fetcher = useCallback(async () => {
    const result = await rpc!.call('get_my_private_spaces', { user: accountKey! });
    const map = client.narrowsRoles ? chatRole : undefined;
    const spaces = (result?.spaces ?? []).map((s) => toPrivateSpaceInfo(s, map));
    if (adoption) await adoptRotatedKeys(spaces, adoption, logger);
    return spaces;
  }, [rpc, accountKey, client.narrowsRoles, adoption, logger]);
  const state = useNodeList(!!accountKey, client, [] as PrivateSpaceInfo[], fetcher, 'Failed to fetch private spaces', logger);
  return { spaces: state.data, loading: state.loading, error: state.error, loaded: state.loaded, refetch: state.refetch };
}

export interface PrivateSpaceInvitesValue {
  invites: PendingInvite[];
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

export function usePrivateSpaceInvites(accountKey: string | null | undefined, options: PrivateSpaceListOptions = {}): PrivateSpaceInvitesValue {
  const { rpc } = useRpc();
  const fetcher = useCallback(async () => {
    const result = await rpc!.call('get_my_invites', { user: accountKey! });
    return (result?.invites ?? []).map(toPendingInvite);
  }, [rpc, accountKey]);
  const state = useNodeList(
    !!accountKey,
    usePrivateSpaceOptions(),
    [] as PendingInvite[],
    fetcher,
    'Failed to fetch invites',
    options.logger,
  );
  return { invites: state.data, loading: state.loading, error: state.error, refetch: state.refetch };
}

/** The chat's name for the invitation list. */
export const useMyInvites = usePrivateSpaceInvites;

export interface SpaceMembersValue {
  members: SpaceMember[];
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

export function useSpaceMembers(spaceId: string | null | undefined, options: PrivateSpaceListOptions = {}): SpaceMembersValue {
  const { rpc } = useRpc();
  const client = usePrivateSpaceOptions();
  const fetcher = useCallback(async () => {
    const result = await rpc!.call('get_space_members', { space_id: spaceId! });
    return (result?.members ?? []).map(toSpaceMember);
  }, [rpc, spaceId]);
  // Members are read when the space or the connection changes, not on a timer.
  const noTimer = useMemo(() => ({ ...client, refreshMs: null }), [client]);
  const state = useNodeList(!!spaceId, noTimer, [] as SpaceMember[], fetcher, 'Failed to fetch members', options.logger);
  return { members: state.data, loading: state.loading, error: state.error, refetch: state.refetch };
}

export interface PrivateSpaceIdsValue {
  /** Whether an id, in either form, is one of the account's private spaces. */
  isPrivateSpace(spaceId: string): boolean;
  /** Every listed id in both forms. */
  ids: ReadonlySet<string>;
  refetch(): Promise<void>;
}

export function usePrivateSpaceIds(accountKey: string | null | undefined, options: PrivateSpaceListOptions = {}): PrivateSpaceIdsValue {
  const { rpc } = useRpc();
  const fetcher = useCallback(async () => {
    const result = await rpc!.call('get_my_private_spaces', { user: accountKey! });
    const ids = new Set<string>();
    for (const raw of result?.spaces ?? []) {
      const info = toPrivateSpaceInfo(raw);
      ids.add(info.spaceId);
      ids.add(info.spaceIdBech32);
    }
    return ids as ReadonlySet<string>;
  }, [rpc, accountKey]);
  const state = useNodeList(
    !!accountKey,
    usePrivateSpaceOptions(),
    new Set<string>() as ReadonlySet<string>,
    fetcher,
    'Failed to fetch private spaces',
    options.logger,
    true,
  );
  const ids = state.data;
  const isPrivateSpace = useCallback((id: string) => ids.has(spaceIdKey(id)), [ids]);
  return { isPrivateSpace, ids, refetch: state.refetch };
}
