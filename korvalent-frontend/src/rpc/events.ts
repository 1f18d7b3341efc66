// The node's event socket: one WebSocket per node URL for the whole page
// (the node caps its sockets, and every app on the machine shares the cap),
// subscribed to the union of what the page's listeners want, filtered by
// space and thread here, kept alive by pings and reopened with jittered
// exponential back-off.
import { useEffect, useRef, useState } from 'react';

import { sameSpaceId } from '../ids/spaceIds';

export const ALL_NODE_EVENT_TYPES = [
  'content_new',
  'content_engaged',
  'sync_status',
  'peer_connected',
  'peer_disconnected',
  'block_created',
  'space_updated',
  'mempool_changed',
] as const;
export type NodeEventType = (typeof ALL_NODE_EVENT_TYPES)[number];

export interface NodeEventData {
  content_id?: string;
  space_id?: string;
  author_id?: string;
  thread_id?: string;
  [key: string]: unknown;
}

export interface NodeEvent {
  type: string;
  timestamp: number;
  data: NodeEventData;
}

export interface EventFilter {
  spaceId?: string;
  threadId?: string;
}

export type EventsStatus = 'closed' | 'connecting' | 'open';
export type NodeEventListener = (event: NodeEvent) => void;

type SocketCtor = new (url: string) => WebSocket;

export interface NodeEventsOptions {
  reconnect?: boolean;
  minReconnectDelayMs?: number;
  maxReconnectDelayMs?: number;
  pingIntervalMs?: number;
  webSocketImpl?: SocketCtor;
  /** Random source in [0, 1) for the back-off jitter. */
  random?: () => number;
  logger?: { error(...args: unknown[]): void };
}

export function rpcEndpointToWsUrl(endpoint: string): string {
  const base = endpoint.trim().replace(/\/+$/, '');
  if (base.startsWith('ws://') || base.startsWith('wss://')) return base.endsWith('/ws') ? base : `${base}/ws`;
  if (base.startsWith('https://')) return `wss://${base.slice('https://'.length)}/ws`;
  if (base.startsWith('http://')) return `ws://${base.slice('http://'.length)}/ws`;
  return `ws://${base}/ws`;
}

export function eventMatchesFilter(event: NodeEvent, filter?: EventFilter): boolean {
  if (!filter) return true;
  const differs = (field: unknown, wanted: string | undefined, same = (a: string, b: string) => a === b) =>
    wanted !== undefined && typeof field === 'string' && field !== '' && !same(field, wanted);
  // Events name spaces in the "sp1" form; a filter may hold either form.
  return !differs(event.data.space_id, filter.spaceId, sameSpaceId) && !differs(event.data.thread_id, filter.threadId);
}

/** The back-off delay before reconnect attempt `attempts` (0-based). */
export function reconnectDelay(attempts: number, minMs: number, maxMs: number, r: number): number {
  return Math.max(minMs / 2, r * Math.min(minMs * 2 ** attempts, maxMs));
}

interface Subscription {
  events: ReadonlySet<string>;
  filter?: EventFilter;
  listener: NodeEventListener;
}

const sameSet = (a: ReadonlySet<string>, b: ReadonlySet<string>) => a.size === b.size && [...a].every((x) => b.has(x));

export class NodeEventsClient {
  readonly url: string;
  private readonly options: Required<Omit<NodeEventsOptions, 'webSocketImpl' | 'logger'>> & Pick<NodeEventsOptions, 'logger'>;
  private readonly Socket: SocketCtor;
  private socket: WebSocket | null = null;
  private status: EventsStatus = 'closed';
  private closedByUser = false;
  private attempts = 0;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private pingTimer: ReturnType<typeof setInterval> | null = null;
  private nextId = 1;
  private nodeTopics = new Set<string>();
  private readonly subscriptions = new Set<Subscription>();
  private readonly statusListeners = new Set<(status: EventsStatus) => void>();

  constructor(url: string, options: NodeEventsOptions = {}) {
    const impl = options.webSocketImpl ?? (typeof WebSocket === 'function' ? WebSocket : undefined);
    if (!impl) throw new Error('No WebSocket implementation available; pass options.webSocketImpl');
    this.Socket = impl;
    this.url = url;
    this.options = {
      reconnect: options.reconnect ?? true,
      minReconnectDelayMs: options.minReconnectDelayMs ?? 1_000,
      maxReconnectDelayMs: options.maxReconnectDelayMs ?? 30_000,
      pingIntervalMs: options.pingIntervalMs ?? 30_000,
      random: options.random ?? Math.random,
      logger: options.logger,
    };
  }

  getStatus(): EventsStatus {
    return this.status;
  }

  onStatusChange(listener: (status: EventsStatus) => void): () => void {
    this.statusListeners.add(listener);
    return () => this.statusListeners.delete(listener);
  }

  subscribe(events: readonly string[], listener: NodeEventListener, filter?: EventFilter): () => void {
    const entry: Subscription = { events: new Set(events), filter, listener };
    this.subscriptions.add(entry);
    if (!this.socket && !this.closedByUser) this.open();
    this.syncTopics();
    return () => {
      this.subscriptions.delete(entry);
      this.syncTopics();
    };
  }

  connect(): void {
    this.closedByUser = false;
    if (!this.socket) this.open();
  }

  close(): void {
    this.closedByUser = true;
    this.stopTimers();
    const socket = this.socket;
    this.socket = null;
    socket?.close();
    this.nodeTopics = new Set();
    this.setStatus('closed');
  }

  private setStatus(status: EventsStatus): void {
    if (status === this.status) return;
    this.status = status;
    for (const listener of [...this.statusListeners]) listener(status);
  }

  private send(method: string, params?: unknown): void {
    const frame: Record<string, unknown> = { jsonrpc: '2.0', method, id: this.nextId++ };
    if (params !== undefined) frame.params = params;
    this.socket?.send(JSON.stringify(frame));
  }

  private syncTopics(): void {
    if (!this.socket || this.status !== 'open') return;
    const desired = new Set<string>();
    for (const s of this.subscriptions) for (const e of s.events) desired.add(e);
    if (sameSet(desired, this.nodeTopics)) return;
    // The node only ever adds topics on subscribe: dropping one means
    // starting over from none.
    if ([...this.nodeTopics].some((t) => !desired.has(t))) {
      this.send('unsubscribe');
      this.nodeTopics = new Set();
    }
    if (desired.size > 0) {
      this.send('subscribe', { events: [...desired] });
      this.nodeTopics = desired;
    }
  }

  private open(): void {
    this.setStatus('connecting');
    let socket: WebSocket;
    try {
      socket = new this.Socket(this.url);
    } catch {
      this.socket = null;
      this.setStatus('closed');
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.socket !== socket) return;
      this.attempts = 0;
      this.nodeTopics = new Set();
      this.setStatus('open');
      this.syncTopics();
      this.pingTimer = setInterval(() => {
        if (this.socket === socket && this.status === 'open') this.send('ping');
      }, this.options.pingIntervalMs);
    };
    socket.onmessage = (message: MessageEvent) => {
      if (this.socket === socket) this.dispatch(message.data);
    };
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.stopTimers();
      this.nodeTopics = new Set();
      this.setStatus('closed');
      this.scheduleReconnect();
    };
    // An error is always followed by a close, which does the work.
    socket.onerror = () => {};
  }

  private dispatch(raw: unknown): void {
    if (typeof raw !== 'string') return;
    let frame: unknown;
    try {
      frame = JSON.parse(raw);
    } catch {
      return;
    }
    if (typeof frame !== 'object' || frame === null || Array.isArray(frame)) return;
    const { method, params } = frame as { method?: unknown; params?: unknown };
    if (method !== 'event' || typeof params !== 'object' || params === null) return;
    const p = params as { type?: unknown; timestamp?: unknown; data?: unknown };
    if (typeof p.type !== 'string') return;
    const event: NodeEvent = {
      type: p.type,
      timestamp: typeof p.timestamp === 'number' ? p.timestamp : Date.now(),
      data: typeof p.data === 'object' && p.data !== null && !Array.isArray(p.data) ? (p.data as NodeEventData) : {},
    };
    for (const s of [...this.subscriptions]) {
      if (!s.events.has(event.type) || !eventMatchesFilter(event, s.filter)) continue;
      try {
        s.listener(event);
      } catch (error) {
        (this.options.logger ?? console).error('[NodeEvents] listener error:', error);
      }
    }
  }

  private scheduleReconnect(): void {
    if (this.closedByUser || !this.options.reconnect || this.reconnectTimer || this.subscriptions.size === 0) return;
    const { minReconnectDelayMs: min, maxReconnectDelayMs: max } = this.options;
    const delay = reconnectDelay(this.attempts, min, max, this.options.random());
    this.attempts += 1;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      if (!this.closedByUser && !this.socket && this.subscriptions.size > 0) this.open();
    }, delay);
  }

  private stopTimers(): void {
    if (this.reconnectTimer) clearTimeout(this.reconnectTimer);
    if (this.pingTimer) clearInterval(this.pingTimer);
    this.reconnectTimer = null;
    this.pingTimer = null;
  }
}

const registry = new Map<string, { client: NodeEventsClient; refs: number }>();

export function acquireEventsClient(url: string, options?: NodeEventsOptions): NodeEventsClient {
  const wsUrl = rpcEndpointToWsUrl(url);
  let entry = registry.get(wsUrl);
  if (!entry) {
    entry = { client: new NodeEventsClient(wsUrl, options), refs: 0 };
    registry.set(wsUrl, entry);
  }
  entry.refs += 1;
  return entry.client;
}

export function releaseEventsClient(client: NodeEventsClient): void {
  const entry = registry.get(client.url);
  if (!entry || entry.client !== client) {
    client.close();
    return;
  }
  entry.refs -= 1;
  if (entry.refs <= 0) {
    registry.delete(client.url);
    client.close();
  }
}

export interface UseNodeEventsOptions {
  /** The node's HTTP endpoint, or null. */
  url: string | null;
  events: readonly string[];
  spaceId?: string;
  threadId?: string;
  onEvent: NodeEventListener;
  enabled?: boolean;
}

export function useNodeEvents(options: UseNodeEventsOptions): { connected: boolean; status: EventsStatus } {
  const { url, spaceId, threadId, enabled = true } = options;
  const [status, setStatus] = useState<EventsStatus>('closed');
  const onEventRef = useRef(options.onEvent);
  onEventRef.current = options.onEvent;
  const typesKey = [...options.events].sort().join(',');

  useEffect(() => {
    if (!url || !enabled || typesKey === '') {
      setStatus('closed');
      return;
    }
    const client = acquireEventsClient(url);
    setStatus(client.getStatus());
    const stopStatus = client.onStatusChange(setStatus);
    const filter = spaceId !== undefined || threadId !== undefined ? { spaceId, threadId } : undefined;
    const unsubscribe = client.subscribe(typesKey.split(','), (event) => onEventRef.current(event), filter);
    setStatus(client.getStatus());
    return () => {
      unsubscribe();
      stopStatus();
      releaseEventsClient(client);
    };
  }, [url, enabled, typesKey, spaceId, threadId]);

  return { connected: status === 'open', status };
}

export interface UseRefreshOnEventsOptions {
  /** The node's HTTP endpoint, or null while not connected. */
  url: string | null;
  events: readonly string[];
  spaceId?: string;
  /** Runs once after a burst of events has been quiet for `delayMs`. */
  refresh(): void;
  delayMs?: number;
  enabled?: boolean;
}

/**
 * Refreshes a view from node events, debounced: a burst of events (a new
 * block can bring many) costs one refresh, `delayMs` after the last one.
 * Each caller has its own timer, so two views on screen each refresh once.
 */
export function useRefreshOnEvents(options: UseRefreshOnEventsOptions): { connected: boolean; status: EventsStatus } {
  const { delayMs = 400 } = options;
  const refreshRef = useRef(options.refresh);
  refreshRef.current = options.refresh;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // A pending refresh outlives a pause of the socket, not the view.
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  return useNodeEvents({
    url: options.url,
    events: options.events,
    spaceId: options.spaceId,
    enabled: options.enabled,
    onEvent: () => {
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        timer.current = null;
        refreshRef.current();
      }, delayMs);
    },
  });
}
