// The host's node status for a client that is the top page of a host window:
// get_node_status every 3 s and the node's stop command.
import { useQuery } from '@tanstack/react-query';
import { useCallback, useEffect, useState } from 'react';

import { isEmbedded } from '../shared/embedding';
import { invokeHostCommand, isInNativeWindow } from '../rpc/native';
import { nodeQueries, useNodeQueryClient } from '../reads/nodeQueries';
import { errorMessage } from '../rpc/rpcErrors';
import type { NodeStatus } from '../types/node';
import { useLastFailure } from '../reads/useNodePoll';

export const HOST_STATUS_POLL_MS = 3_000;

/** The host's commands; only get_node_status and stop_node are called. */
export interface HostNodeCommands {
  getNodeStatus(): Promise<NodeStatus>;
  stopNode(): Promise<void>;
}

export interface HostNodeStatusOptions {
  /** The injected bridge by default. */
  host?: HostNodeCommands;
  /** Whether the page is a host window's top page (default: not embedded and in a native window). */
  available?: () => boolean;
  /** An answer later than this counts as no host at all (default: no bound). */
  answerWithinMs?: number;
}

export interface HostNodeStatus {
  /** False: no host offers the commands; nothing is shown. */
  shown: boolean;
  status: NodeStatus | null;
  error: string | null;
  stopping: boolean;
  /** Stops the node, then reads the status again; `settled` runs once the stop has an answer. */
  stop(settled?: () => void): Promise<void>;
  /** Records a text for the warning mark. */
  warn(text: string): void;
}

const defaultHost: HostNodeCommands = {
  getNodeStatus: () => invokeHostCommand<NodeStatus>('get_node_status'),
  stopNode: () => invokeHostCommand<void>('stop_node'),
};

const TIMED_OUT = 'timeout';

function within<T>(p: Promise<T>, ms: number | undefined): Promise<T> {
  if (ms === undefined) return p;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error(TIMED_OUT)), ms)));
  return Promise.race([p, late]).finally(() => clearTimeout(timer));
}

/** Failures that say the page has no host bridge, rather than that the host failed. */
const NO_BRIDGE = /not a function|undefined|__WEBFRAME__|not available/i;

/** A text the hook shows and the moment it was given, so that a later answer replaces it. */
interface Note {
  text: string;
  at: number;
}

export function useHostNodeStatus({
  host = defaultHost,
  available = () => !isEmbedded() && isInNativeWindow(),
  answerWithinMs,
}: HostNodeStatusOptions): HostNodeStatus {
  const [shown, setShown] = useState(available);
  const [note, setNote] = useState<Note | null>(null);
  const [stopping, setStopping] = useState(false);
  const client = useNodeQueryClient();

  const read = useCallback(() => within(host.getNodeStatus(), answerWithinMs), [host, answerWithinMs]);
  const query = useQuery(
    { ...nodeQueries.hostStatus(shown ? read : null), refetchInterval: shown ? HOST_STATUS_POLL_MS : false, structuralSharing: false },
    client,
  );

  const failed = useLastFailure(query);
  const failure = failed ? errorMessage(failed, String(failed)) : null;
  const noHost = failure !== null && ((answerWithinMs !== undefined && failure === TIMED_OUT) || NO_BRIDGE.test(failure));
  useEffect(() => {
    if (noHost) setShown(false);
  }, [noHost]);

  const warn = useCallback((text: string) => setNote({ text, at: Date.now() }), []);
  const { refetch } = query;
  const stop = useCallback(
    async (settled?: () => void) => {
      setStopping(true);
      try {
        await host.stopNode();
      } catch (e) {
        warn(errorMessage(e, String(e)));
      } finally {
        setStopping(false);
        settled?.();
      }
      await refetch();
    },
    [host, refetch, warn],
  );

  // The latest of a text given here and the last read: an answer clears a text given before it.
  const lastRead = Math.max(query.dataUpdatedAt, query.errorUpdatedAt);
  const error = note && note.at >= lastRead ? note.text : noHost ? null : failure;
  return { shown, status: query.data ?? null, error, stopping, stop, warn };
}
