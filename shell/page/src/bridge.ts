// The bridge between the shell and the client frame: it hands the client the
// node's configuration and the storage protection key, forwards the client's
// navigation requests and the web links it opens to the shell, and delivers
// routes that other apps sent here. The client is spoken to by window messages only, always addressed to
// this page's own origin, and only messages from the frame are heard.
import { type ShellInvoke } from '@korvalent/webframe-bridge';

import { type FetchLike, nodeRpc } from './nodeRpc';

export const RPC_CONFIG_MESSAGE = 'KORVALENT_RPC_CONFIG';
export const NAVIGATE_MESSAGE = 'KORVALENT_NAVIGATE';
export const PROTECTION_KEY_MESSAGE = 'KORVALENT_PROTECTION_KEY';
export const OPEN_URL_MESSAGE = 'KORVALENT_OPEN_URL';
export const OPEN_EXTERNAL_MESSAGE = 'KORVALENT_OPEN_EXTERNAL';

/** Only absolute http and https links leave the shell; the shell checks again. */
export function openableUrl(value: unknown): string | null {
  if (typeof value !== 'string' || value.length > 8192) return null;
  try {
    const url = new URL(value);
    if ((url.protocol !== 'http:' && url.protocol !== 'https:') || !url.hostname) return null;
    return url.href;
  } catch {
    return null;
  }
}

/** A field of a command result as text; anything else is the empty text. */
export function textField(record: unknown, field: string): string {
  if (!record || typeof record !== 'object') return '';
  const value = (record as Record<string, unknown>)[field];
  return typeof value === 'string' ? value : '';
}

export const PUSH_INTERVAL_MS = 1_000;
export const PUSH_RUNS = 10;
/**
 * How often the node's address and credential are read again after the
 * start-up pushes: a node started again (on another port, with a new
 * cookie) reaches the client without its asking.
 */
export const CONFIG_WATCH_MS = 2_000;
export const ROUTE_POLL_MS = 600;
export const ROUTE_REPEAT_MS = 500;
export const ROUTE_POSTS = 6;
/**
 * How long the latest route is kept for a client that asks for it late: an
 * app started for a hand-over may still be loading when the six posts end.
 */
export const ROUTE_ASK_WINDOW_MS = 60_000;

export interface BridgeOptions {
  window: Window;
  frame: HTMLIFrameElement;
  invoke: ShellInvoke;
  fetch: FetchLike;
  console?: Pick<Console, 'warn'>;
}

export interface Bridge {
  /** One configuration push, as the frame's load event and the timer run it. */
  pushConfig(): Promise<void>;
  /** Removes the listeners and timers (tests). */
  stop(): void;
}

export function startBridge(options: BridgeOptions): Bridge {
  const { window: win, frame, invoke } = options;
  const log = options.console ?? console;
  const origin = win.location.origin;
  const timers = new Set<ReturnType<typeof setTimeout>>();
  let delivering = false;
  let pushes = 0;

  const post = (message: Record<string, string | number>): boolean => {
    const target = frame.contentWindow;
    if (!target) return false;
    target.postMessage(message, origin);
    return true;
  };

  // The endpoint and credential last handed to the client.
  let pushed: string | null = null;
  // The node identity last learned at an endpoint. A node that started again
  // there keeps its identity: a client whose new credential waits on this
  // answer (its calls are refused until then) gets it at once, and the
  // identity is asked again behind it.
  let known: { endpoint: string; nodeAddress: string; nodeDisplayName: string } | null = null;
  const pushConfig = async (): Promise<void> => {
    let config: unknown;
    try {
      config = await invoke('get_rpc_config');
    } catch (e) {
      log.warn('[framelet] node not ready (no rpc config):', e);
      return;
    }
    const endpoint = textField(config, 'endpoint');
    const auth = textField(config, 'auth');
    pushed = `${endpoint}\n${auth}`;
    let nodeAddress = textField(config, 'nodeAddress');
    let nodeDisplayName = textField(config, 'nodeDisplayName');
    const early = !nodeAddress && known?.endpoint === endpoint ? known : null;
    if (early) {
      post({ type: RPC_CONFIG_MESSAGE, rpcEndpoint: endpoint, rpcAuth: auth, nodeAddress: early.nodeAddress, nodeDisplayName: early.nodeDisplayName });
    }
    if (!nodeAddress) {
      try {
        nodeAddress = textField(await nodeRpc(options.fetch, endpoint, auth, 'get_identity_info'), 'address');
      } catch (e) {
        log.warn('[framelet] node identity not ready:', e);
      }
    }
    if (nodeAddress && !nodeDisplayName) {
      try {
        const profile = await nodeRpc(options.fetch, endpoint, auth, 'get_user_profile', { user_id: nodeAddress });
        nodeDisplayName = textField(profile, 'display_name') || textField(profile, 'name');
      } catch {
        // A profile is optional; the client shows a shortened address instead.
      }
    }
    if (nodeAddress) known = { endpoint, nodeAddress, nodeDisplayName };
    // Said already, unless the node now names itself otherwise.
    if (early && (!nodeAddress || (early.nodeAddress === nodeAddress && early.nodeDisplayName === nodeDisplayName))) return;
    post({ type: RPC_CONFIG_MESSAGE, rpcEndpoint: endpoint, rpcAuth: auth, nodeAddress, nodeDisplayName });
  };

  // The key is fetched once and kept for the session; a failed look-up is
  // tried again at the next hand-over.
  let key: Promise<string> | null = null;
  const handOverKey = async (): Promise<void> => {
    if (!key) {
      key = invoke('storage_protection_key').then((k) => {
        if (typeof k !== 'string' || !k) throw new Error('the shell returned no key');
        return k;
      });
      key.catch(() => (key = null));
    }
    try {
      post({ type: PROTECTION_KEY_MESSAGE, key: await key });
    } catch (e) {
      log.warn('[framelet] no storage protection key:', e);
    }
  };

  const onFrameLoad = (): void => {
    void pushConfig();
    void handOverKey();
  };
  frame.addEventListener('load', onFrameLoad);

  const pushTimer = setInterval(() => {
    pushes += 1;
    if (pushes >= PUSH_RUNS) clearInterval(pushTimer);
    void pushConfig();
    void handOverKey();
  }, PUSH_INTERVAL_MS);

  // After the start-up pushes: a changed address or credential (the node
  // ended and started again) is pushed at once; a node that is down is
  // waited for quietly.
  let watching = false;
  const watchConfig = async (): Promise<void> => {
    if (watching || pushes < PUSH_RUNS) return;
    watching = true;
    try {
      const config = await invoke('get_rpc_config');
      const endpoint = textField(config, 'endpoint');
      const auth = textField(config, 'auth');
      if (endpoint && auth && `${endpoint}\n${auth}` !== pushed) await pushConfig();
    } catch {
      // No node files: the node is not running; the next tick looks again.
    } finally {
      watching = false;
    }
  };
  const watchTimer = setInterval(() => void watchConfig(), CONFIG_WATCH_MS);

  const onMessage = (event: MessageEvent): void => {
    if (event.origin !== origin || !frame.contentWindow || event.source !== frame.contentWindow) return;
    const data = event.data as Record<string, unknown> | null;
    if (!data || typeof data !== 'object') return;
    if (data.type === NAVIGATE_MESSAGE) {
      // No client and no path: a client whose route listener started late
      // asks for the latest delivery, which it follows once by its number.
      if (data.client === undefined && data.path === undefined) {
        if (latest && Date.now() - latest.at < ROUTE_ASK_WINDOW_MS) {
          post({ type: NAVIGATE_MESSAGE, path: latest.path, delivery: latest.delivery });
        }
        return;
      }
      // A message with a path only is a delivery, which is ours to send.
      if (!data.client || !data.path) return;
      invoke('request_navigate', { app: String(data.client), path: String(data.path) }).catch((e: unknown) =>
        log.warn('[framelet] request_navigate failed:', e),
      );
    } else if (data.type === OPEN_URL_MESSAGE || data.type === OPEN_EXTERNAL_MESSAGE) {
      const url = openableUrl(data.url);
      if (!url) {
        log.warn('[framelet] refused to open a link that is not http or https');
        return;
      }
      invoke('open_external_url', { url }).catch((e: unknown) => log.warn('[framelet] open_external_url failed:', e));
    } else if (data.type === RPC_CONFIG_MESSAGE && data.rpcEndpoint === undefined) {
      // A client whose credential the node refused asks again: a node that
      // restarted after the start-up pushes has written a new cookie.
      void pushConfig();
    } else if (data.type === PROTECTION_KEY_MESSAGE && data.key === undefined) {
      // A client that set up its key listener late asks for the key.
      void handOverKey();
    }
  };
  win.addEventListener('message', onMessage);

  // Every copy of one delivery carries its number, so that the client
  // follows it once.
  let deliveries = 0;
  let latest: { path: string; delivery: number; at: number } | null = null;
  const deliver = (path: string): void => {
    deliveries += 1;
    const delivery = deliveries;
    latest = { path, delivery, at: Date.now() };
    let posted = 0;
    const postOnce = (): void => {
      post({ type: NAVIGATE_MESSAGE, path, delivery });
      posted += 1;
      if (posted >= ROUTE_POSTS) {
        delivering = false;
        return;
      }
      const t = setTimeout(() => {
        timers.delete(t);
        postOnce();
      }, ROUTE_REPEAT_MS);
      timers.add(t);
    };
    postOnce();
  };

  // A tick holds the poll until its route is taken, so that no two ticks
  // consume routes at once; the route file keeps what is not yet taken.
  let polling = false;
  const pollRoute = async (): Promise<void> => {
    if (delivering || polling) return;
    polling = true;
    try {
      let route: unknown;
      try {
        route = await invoke('poll_route');
      } catch {
        return; // the host or this app may not be ready yet
      }
      if (typeof route !== 'string' || !route) return;
      delivering = true;
      try {
        await invoke('focus_self');
      } catch {
        // raising the window is a courtesy
      }
      deliver(route);
    } finally {
      polling = false;
    }
  };
  const pollTimer = setInterval(() => void pollRoute(), ROUTE_POLL_MS);

  return {
    pushConfig,
    stop() {
      clearInterval(pushTimer);
      clearInterval(pollTimer);
      clearInterval(watchTimer);
      for (const t of timers) clearTimeout(t);
      timers.clear();
      frame.removeEventListener('load', onFrameLoad);
      win.removeEventListener('message', onMessage);
    },
  };
}
