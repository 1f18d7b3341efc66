// The node's lists of private spaces: the account's spaces, its pending
// invitations, a space's members and the set of member space ids. Each
// fetches once the connection (and in the forum request authentication)
// is there, on demand, and in the chat every 30 seconds.
import { queryOptions, skipToken, useQuery, type QueryKey, type UseQueryOptions } from '@tanstack/react-query';
import { useCallback, useEffect, useMemo, useRef } from 'react';

import { readHexBytes } from '../shared/encoding';
import { decryptSpaceName } from '../encryption/encryption';
import type { Logger } from '../shared/logger';
import { nodeQueries, useNodeQueryClient } from '../reads/nodeQueries';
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
} from '../privateSpaces/privateSpaces';
import { spaceIdKey } from '../ids/spaceIds';
import type { KorvalentRpc } from '../rpc/rpc';
import type { SpaceKeyStore } from '../privateSpaces/spaceKeyStore';
import { useClientProfile } from '../client/profile';
import { useRpc } from '../providers/RpcProvider';
import { errorMessage } from '../rpc/rpcErrors';
import type { RawInvite, RawMember, RawPrivateSpace } from '../types/node';
import { useLastFailure, useReadAgainOn } from '../reads/useNodePoll';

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

/** One list as the cache holds it, and what the hook makes of it. */
interface NodeList<R, T> {
  read: (rpc: KorvalentRpc | null) => UseQueryOptions<R, Error, R, QueryKey>;
  /** Keep it stable (a memo): the views see a new value whenever it changes. */
  select(raw: R): T;
  initial: T;
  failure: string;
  /** A failed read shows no error and is not logged; the last list stays. */
  keepOnError?: boolean;
}

/** One list: fetched when usable, on demand, and every `refreshMs` when set. */
function useNodeList<R, T>(
  enabled: boolean,
  options: PrivateSpaceClientOptions,
  list: NodeList<R, T>,
  logger: Pick<Logger, 'error'> | undefined,
): FetchState<T> {
  const { rpc, connected, authReady } = useRpc();
  const cache = useNodeQueryClient();
  const usable = enabled && rpc !== null && connected && (!options.requireAuth || authReady === true);
  const read = list.read(usable ? rpc : null);
  const query = useQuery({ ...read, select: list.select, refetchInterval: usable && options.refreshMs ? options.refreshMs : false }, cache);
  const failed = useLastFailure(query);
  const error = failed && !list.keepOnError ? errorMessage(failed, list.failure) : null;
  const logRef = useRef(logger);
  logRef.current = logger;

  useEffect(() => {
    if (error) (logRef.current ?? console).error('[PrivateSpaces] Failed to fetch:', error);
  }, [error, query.errorUpdatedAt]);

  // A new connection reads the list again.
  useReadAgainOn(read.queryKey, usable, rpc);

  const { refetch: readNow } = query;
  const refetch = useCallback(async () => {
    if (usable) await readNow();
  }, [usable, readNow]);

  return { data: query.data ?? list.initial, loading: query.isFetching, error, loaded: query.dataUpdatedAt > 0, refetch };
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

const NO_SPACES: PrivateSpaceInfo[] = [];
const NO_INVITES: PendingInvite[] = [];
const NO_MEMBERS: SpaceMember[] = [];
const NO_IDS: ReadonlySet<string> = new Set();
const invitesOf = (raw: RawInvite[]) => raw.map(toPendingInvite);
const membersOf = (raw: RawMember[]) => raw.map(toSpaceMember);

export function usePrivateSpaces(
  accountKey: string | null | undefined,
  options: PrivateSpaceListOptions & { adoptRotatedKeys?: RotatedKeyAdoption } = {},
): PrivateSpacesValue {
  const client = usePrivateSpaceOptions();
  const adoption = options.adoptRotatedKeys;
  const logger = options.logger;
  const cache = useNodeQueryClient();
  const map = client.narrowsRoles ? chatRole : undefined;
  const spacesOf = useCallback((raw: RawPrivateSpace[]) => raw.map((s) => toPrivateSpaceInfo(s, map)), [map]);
  const account = accountKey ?? '';
  // Where rotated keys are taken from the listing, the list shows once its
  // keys are stored: a listing of its own, read through the plain one.
  const read = useCallback(
    (rpc: KorvalentRpc | null) => {
      const listing = nodeQueries.privateSpaces(rpc, account);
      if (!adoption) return listing;
      return queryOptions<RawPrivateSpace[]>({
        queryKey: [...listing.queryKey, 'keys taken'],
        queryFn: rpc
          ? async () => {
              const raw = await cache.fetchQuery(listing);
              await adoptRotatedKeys(spacesOf(raw), adoption, logger);
              return raw;
            }
          : skipToken,
        staleTime: 0,
      });
    },
    [account, adoption, cache, spacesOf, logger],
  );
  const state = useNodeList(!!accountKey, client, { read, select: spacesOf, initial: NO_SPACES, failure: 'Failed to fetch private spaces' }, logger);
  return { spaces: state.data, loading: state.loading, error: state.error, loaded: state.loaded, refetch: state.refetch };
}

export interface PrivateSpaceInvitesValue {
  invites: PendingInvite[];
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

export function usePrivateSpaceInvites(accountKey: string | null | undefined, options: PrivateSpaceListOptions = {}): PrivateSpaceInvitesValue {
  const account = accountKey ?? '';
  const read = useCallback((rpc: KorvalentRpc | null) => nodeQueries.privateSpaceInvites(rpc, account), [account]);
  const state = useNodeList(
    !!accountKey,
    usePrivateSpaceOptions(),
    { read, select: invitesOf, initial: NO_INVITES, failure: 'Failed to fetch invites' },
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
  const client = usePrivateSpaceOptions();
  const space = spaceId ?? '';
  const read = useCallback((rpc: KorvalentRpc | null) => nodeQueries.spaceMembers(rpc, space), [space]);
  // Members are read when the space or the connection changes, not on a timer.
  const noTimer = useMemo(() => ({ ...client, refreshMs: null }), [client]);
  const state = useNodeList(!!spaceId, noTimer, { read, select: membersOf, initial: NO_MEMBERS, failure: 'Failed to fetch members' }, options.logger);
  return { members: state.data, loading: state.loading, error: state.error, refetch: state.refetch };
}

export interface PrivateSpaceIdsValue {
  /** Whether an id, in either form, is one of the account's private spaces. */
  isPrivateSpace(spaceId: string): boolean;
  /** Every listed id in both forms. */
  ids: ReadonlySet<string>;
  refetch(): Promise<void>;
}

/** Every listed id in both forms. */
function idsOf(raw: RawPrivateSpace[]): ReadonlySet<string> {
  const ids = new Set<string>();
  for (const entry of raw) {
    const info = toPrivateSpaceInfo(entry);
    ids.add(info.spaceId);
    ids.add(info.spaceIdBech32);
  }
  return ids;
}

export function usePrivateSpaceIds(accountKey: string | null | undefined, options: PrivateSpaceListOptions = {}): PrivateSpaceIdsValue {
  const account = accountKey ?? '';
  const read = useCallback((rpc: KorvalentRpc | null) => nodeQueries.privateSpaces(rpc, account), [account]);
  const state = useNodeList(
    !!accountKey,
    usePrivateSpaceOptions(),
    { read, select: idsOf, initial: NO_IDS, failure: 'Failed to fetch private spaces', keepOnError: true },
    options.logger,
  );
  const ids = state.data;
  const isPrivateSpace = useCallback((id: string) => ids.has(spaceIdKey(id)), [ids]);
  return { isPrivateSpace, ids, refetch: state.refetch };
}
