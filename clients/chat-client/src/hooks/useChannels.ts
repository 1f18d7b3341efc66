// The open server's channels, re-read every 15 seconds, with unread marks
// against the last-read map. A private server's channel names are sealed
// with its key; the node opens them for display where it holds the key.
import { errorMessage, useRpc, type ContentResult } from 'korvalent-frontend';
import { useCallback, useEffect, useRef, useState } from 'react';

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

export function useChannels(serverId: string | null | undefined, options: ChannelsOptions = {}): ChannelsValue {
  const { rpc, connected, authReady } = useRpc();
  const [channels, setChannels] = useState<Channel[]>([]);
  const [loading, setLoading] = useState(Boolean(serverId));
  const [error, setError] = useState<string | null>(null);
  const [shownFor, setShownFor] = useState(serverId ?? null);
  const opened = useRef(new Map<string, string>());
  const current = useRef(serverId ?? null);
  current.current = serverId ?? null;
  const decryptRef = useRef(options.decrypt);
  decryptRef.current = options.decrypt;

  // Emptied in the render that sees the new server, so that no frame shows
  // the previous server's channels beside it.
  const stale = (serverId ?? null) !== shownFor;
  if (stale) {
    setShownFor(serverId ?? null);
    setChannels([]);
    setLoading(Boolean(serverId));
    setError(null);
  }

  const refetch = useCallback(async () => {
    if (!rpc || !connected || authReady !== true || !serverId) {
      setLoading(false);
      return;
    }
    try {
      // Top-level posts only: in the space's whole content a busy channel's
      // replies would push every channel out of the first 200 items.
      const result = await rpc.call('list_space_posts', { space_id: serverId, limit: 200, offset: 0, sort: 'recent' });
      const items: ContentResult[] = result?.items ?? [];
      const decrypt = decryptRef.current;
      if (decrypt) {
        for (const sealed of sealedTitles(items)) {
          if (opened.current.has(sealed)) continue;
          const plain = await decrypt(sealed);
          if (plain !== null) opened.current.set(sealed, plain);
        }
      }
      if (current.current !== serverId) return;
      setChannels(channelsFromItems(items, readLastRead(), Date.now(), opened.current));
      setError(null);
    } catch (e) {
      if (current.current !== serverId) return;
      const text = errorMessage(e, 'Failed to fetch channels');
      logger.warn('[Channels] fetch failed:', text);
      setError(text);
    } finally {
      if (current.current === serverId) setLoading(false);
    }
  }, [rpc, connected, authReady, serverId]);

  useEffect(() => {
    void refetch();
    if (!rpc || !connected || authReady !== true || !serverId) return;
    const timer = setInterval(() => void refetch(), CHANNEL_REFRESH_MS);
    return () => clearInterval(timer);
  }, [refetch, rpc, connected, authReady, serverId]);

  const markRead = useCallback((channelId: string) => {
    markChannelRead(channelId);
    setChannels((list) => list.map((c) => (c.id === channelId && c.unreadCount !== 0 ? { ...c, unreadCount: 0 } : c)));
  }, []);

  return { channels: stale ? [] : channels, loading: stale ? Boolean(serverId) : loading, error: stale ? null : error, refetch, markChannelRead: (id: string) => markChannelRead(id), markRead };
}
