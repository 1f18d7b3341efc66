// The open server's channels, re-read every 15 seconds, with unread marks
// against the last-read map. A private server's channel names are sealed
// with its key; the node opens them for display where it holds the key.
// The list and the names opened for it are the asking identity's own.
import { errorMessage, failedLast, nodeKeys, useNodePoll, useNodeQueryClient, useRpc, useSignerIdentity, type ContentResult, type NodeCaller } from 'korvalent-frontend';
import { useCallback, useMemo, useRef, useState } from 'react';

import {
  channelsFromItems,
  markChannelRead,
  readLastRead,
  sealedTitles,
  type Channel,
} from '../lib/channels';
import { logger } from '../lib/logger';

export const CHANNEL_REFRESH_MS = 15_000;

export interface ChannelsOptions {
  /** Opens a sealed channel name of this server; null when it cannot. */
  decrypt?: ((sealed: string) => Promise<string | null>) | null;
}

export interface ChannelsValue {
  channels: Channel[];
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
  markChannelRead(channelId: string): void;
  markRead(channelId: string): void;
}

/** A server's channels as one identity reads them, shared by every view of the server. */
export const channelsKey = (serverId: string, identity: string) => [...nodeKeys.all, 'chat', 'channels', serverId, identity] as const;

/** One read of a server's channels; sealed names are opened with `decrypt` unless `opened` knows them. */
async function readChannels(
  rpc: NodeCaller,
  serverId: string,
  decrypt: ChannelsOptions['decrypt'],
  opened: Map<string, string>,
): Promise<Channel[]> {
  try {
    // Top-level posts only: in the space's whole content a busy channel's
    // replies would push every channel out of the first 200 items.
    const result = await rpc.call('list_space_posts', { space_id: serverId, limit: 200, offset: 0, sort: 'recent' });
    const items: ContentResult[] = result?.items ?? [];
    if (decrypt) {
      for (const sealed of sealedTitles(items)) {
        if (opened.has(sealed)) continue;
        const plain = await decrypt(sealed);
        if (plain !== null) opened.set(sealed, plain);
      }
    }
    return channelsFromItems(items, readLastRead(), Date.now(), opened);
  } catch (e) {
    logger.warn('[Channels] fetch failed:', errorMessage(e, 'Failed to fetch channels'));
    throw e;
  }
}

const NO_CHANNELS: Channel[] = [];

/** The list with the badges of `ids` cleared. */
const clear = (list: Channel[], ids: ReadonlySet<string>) => list.map((c) => (ids.has(c.id) && c.unreadCount !== 0 ? { ...c, unreadCount: 0 } : c));

export function useChannels(serverId: string | null | undefined, options: ChannelsOptions = {}): ChannelsValue {
  const { rpc, connected, authReady } = useRpc();
  const client = useNodeQueryClient();
  const signer = useSignerIdentity();
  const who = signer.identity?.publicKey.toLowerCase() ?? '';
  // Read once the identity is known: a read under "nobody" would show the
  // list and then drop it for the identity's own key.
  const ready = Boolean(rpc && connected && authReady === true && serverId && !signer.isLoading);
  // Opened names by identity: one never shows another's decrypted names.
  const openedBy = useRef(new Map<string, Map<string, string>>());
  const decryptRef = useRef(options.decrypt);
  decryptRef.current = options.decrypt;

  // Each server and identity has its own key: the render that sees a new
  // server or identity shows none of the previous one's channels.
  const queryKey = useMemo(() => channelsKey(serverId ?? '', who), [serverId, who]);
  const read = useMemo(() => {
    if (!ready) return undefined;
    const names = openedBy.current.get(who) ?? new Map<string, string>();
    openedBy.current.set(who, names);
    return () => readChannels(rpc!, serverId!, decryptRef.current, names);
  }, [ready, rpc, serverId, who]);
  const query = useNodePoll<Channel[]>({ queryKey, queryFn: read, intervalMs: CHANNEL_REFRESH_MS });

  const refetch = useCallback(async () => {
    if (read) await client.refetchQueries({ queryKey, exact: true });
  }, [client, queryKey, read]);

  // A badge cleared here shows cleared in this render already; the cache
  // tells the other views (and this one) a moment later.
  const [cleared, setCleared] = useState<{ of: Channel[] | undefined; ids: ReadonlySet<string> }>({ of: undefined, ids: new Set() });
  const data = query.data;
  const markRead = useCallback(
    (channelId: string) => {
      markChannelRead(channelId);
      setCleared((before) => ({ of: data, ids: new Set([...(before.of === data ? before.ids : []), channelId]) }));
      client.setQueryData<Channel[]>(queryKey, (list) => list && clear(list, new Set([channelId])));
    },
    [client, queryKey, data],
  );
  const channels = useMemo(() => (data ? (cleared.of === data ? clear(data, cleared.ids) : data) : NO_CHANNELS), [data, cleared]);

  // Loading until the first read of the server ends.
  const loading = ready && query.dataUpdatedAt === 0 && query.errorUpdatedAt === 0;
  const error = failedLast(query) ? errorMessage(query.error, 'Failed to fetch channels') : null;
  return { channels, loading, error, refetch, markChannelRead: (id: string) => markChannelRead(id), markRead };
}
