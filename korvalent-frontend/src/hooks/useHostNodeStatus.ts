// The host's node status for a client that is the top page of a host window:
// get_node_status every 3 s and the node's stop command.
import { useCallback, useEffect, useState } from 'react';

import { isEmbedded } from '../lib/embedding';
import { invokeHostCommand, isInNativeWindow } from '../lib/native';
import { errorMessage } from '../lib/rpcErrors';
import type { NodeStatus } from '../types/node';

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

export function useHostNodeStatus({
  host = defaultHost,
  available = () => !isEmbedded() && isInNativeWindow(),
  answerWithinMs,
}: HostNodeStatusOptions): HostNodeStatus {
  const [shown, setShown] = useState(available);
  const [status, setStatus] = useState<NodeStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [stopping, setStopping] = useState(false);

  const poll = useCallback(async () => {
    try {
      setStatus(await within(host.getNodeStatus(), answerWithinMs));
      setError(null);
    } catch (e) {
      const text = errorMessage(e, String(e));
      if ((answerWithinMs !== undefined && text === TIMED_OUT) || NO_BRIDGE.test(text)) setShown(false);
      else setError(text);
    }
  }, [host, answerWithinMs]);

  useEffect(() => {
    if (!shown) return;
    void poll();
    const timer = setInterval(() => void poll(), HOST_STATUS_POLL_MS);
    return () => clearInterval(timer);
  }, [shown, poll]);

  const stop = useCallback(
    async (settled?: () => void) => {
      setStopping(true);
      try {
        await host.stopNode();
      } catch (e) {
        setError(errorMessage(e, String(e)));
      } finally {
        setStopping(false);
        settled?.();
      }
      await poll();
    },
    [host, poll],
  );

  return { shown, status, error, stopping, stop, warn: setError };
}
