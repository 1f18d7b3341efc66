// The client's one node connection. It decides where the node is and how to
// authenticate (the shell's configuration inside the shell, the host's
// credentials in a native window, else the local node), connects with
// get_info, retries a missing node every 5 s, and connects anew when the
// browser identity changes. A connected client is only ever replaced by a
// later successful connection.
import { useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { isEmbedded } from '../shared/embedding';
import { base64FromUtf8 } from '../shared/encoding';
import { loadStoredIdentity, type IdentityStoreOptions } from '../identity/identityStore';
import { getNativeRpcAuth, isInNativeWindow } from '../rpc/native';
import { getSharedParentConfigStore, type ParentConfigStore } from '../rpc/parentConfig';
import {
  getLocalConfig,
  getLocalConfigWithAuth,
  initRpc,
  servedNodeEndpoint,
  type KorvalentRpc,
  type RemoteSignFunction,
  type RpcClientOptions,
  type RpcConfig,
} from '../rpc/rpc';
import type { ClientName, ClientProfile, RpcConnectionOptions } from '../client/profile';
import type { NetworkName, NodeInfo } from '../types/node';
import { RpcContext, type RpcContextValue } from './contexts';
import { errorMessage } from '../rpc/rpcErrors';
import { setNodeProbe } from '../rpc/nodeReachability';

export type { RpcContextValue } from './contexts';

export const RPC_RETRY_INTERVAL_MS = 5_000;
export const IDENTITY_WATCH_INTERVAL_MS = 1_000;
/** A connection whose requests all stopped for this long asks its node (get_info). */
export const NODE_PROBE_INTERVAL_MS = 5_000;

/** The connection's options: the client's (its profile's `connection`) and a test's or embedder's own. */
export interface RpcProviderOptions extends RpcConnectionOptions {
  /** The client whose connection this is (it names the page record). */
  client: ClientName;
  /** The transport options (default: none set). */
  rpcOptions?: RpcClientOptions;
  /** Default: the package's shared store. */
  parentConfigStore?: ParentConfigStore;
  identityStore?: IdentityStoreOptions;
  /** The local fallbacks' network (default testnet). */
  network?: NetworkName;
  /** Replaces the local fallbacks' endpoint (a node on another port); default: the page's served endpoint (servedNodeEndpoint), else the network's port. */
  localEndpoint?: string;
  /** Ask a quiet node every `NODE_PROBE_INTERVAL_MS` whether it still answers (default true). */
  nodeProbe?: boolean;
}

/** The provider options a client's profile names: its connection and its transport. */
export function rpcProviderOptions(profile: ClientProfile): RpcProviderOptions {
  return { client: profile.name, rpcOptions: profile.rpc, ...profile.connection };
}

interface PageRecord {
  rpc: KorvalentRpc | null;
  connected: boolean;
  authReady: boolean;
  nodeInfo: NodeInfo | null;
  seed: string | null;
  credentials: string | null;
}

function pageRecord(client: ClientName): PageRecord {
  const holder = globalThis as unknown as Record<symbol, PageRecord | undefined>;
  const key = Symbol.for(`korvalent.rpcConnection.${client}`);
  let record = holder[key];
  if (!record) {
    record = { rpc: null, connected: false, authReady: false, nodeInfo: null, seed: null, credentials: null };
    holder[key] = record;
  }
  return record;
}


export function useRpc(): RpcContextValue {
  const value = useContext(RpcContext);
  if (!value) throw new Error('useRpc must be used within RpcProvider');
  return value;
}

/** True while the client's node cannot be reached (not before the first answer or failure). */
export function useNodeDown(): boolean {
  return useContext(RpcContext)?.nodeReachable === false;
}

/** The seed and public key of the stored browser identity, or null. */
async function browserIdentityKeys(
  options: IdentityStoreOptions | undefined,
): Promise<{ seed: string; publicKey: string } | null> {
  try {
    const identity = await loadStoredIdentity(options);
    if (identity?.seed && identity.publicKey) return { seed: identity.seed, publicKey: identity.publicKey };
  } catch (error) {
    console.error('Failed to load identity for RPC auth:', errorMessage(error, String(error)));
  }
  return null;
}

export interface RpcProviderProps {
  options: RpcProviderOptions;
  children?: ReactNode;
}

export function RpcProvider({ options, children }: RpcProviderProps): ReactNode {
  // The options of the first render decide for the life of the mount.
  const opts = useRef(options).current;
  const store = opts.parentConfigStore ?? getSharedParentConfigStore();
  const rpcOptions = opts.rpcOptions ?? {};
  const record = opts.pageRecord ? pageRecord(opts.client) : null;

  const [rpc, setRpc] = useState<KorvalentRpc | null>(record?.rpc ?? null);
  const [connected, setConnected] = useState(record?.connected ?? false);
  const [authReady, setAuthReady] = useState(record?.authReady ?? false);
  const rpcRef = useRef<KorvalentRpc | null>(record?.rpc ?? null);
  const [credentialRefused, setCredentialRefused] = useState(false);
  useEffect(() => {
    if (!rpc) return;
    const update = () => setCredentialRefused(rpc.isCredentialRefused());
    update();
    return rpc.onCredentialChange(update);
  }, [rpc]);

  // Before a connection: what the last attempt found; then the connection's own view.
  const [attemptReached, setAttemptReached] = useState<boolean | null>(record?.connected ? true : null);
  const [rpcReachable, setRpcReachable] = useState<boolean | null>(null);
  useEffect(() => {
    if (!rpc) return;
    const update = () => setRpcReachable(rpc.isReachable());
    update();
    const unsubscribe = rpc.onReachableChange(update);
    if (opts.nodeProbe === false) return unsubscribe;
    // A quiet connection would not notice its node stop (or come back):
    // one that heard no request end since the last tick asks.
    let seen = rpc.settledRequests();
    const timer = setInterval(() => {
      const now = rpc.settledRequests();
      if (now === seen) void rpc.probe();
      seen = rpc.settledRequests();
    }, NODE_PROBE_INTERVAL_MS);
    return () => {
      unsubscribe();
      clearInterval(timer);
    };
  }, [rpc, opts.nodeProbe]);
  const nodeReachable = rpc ? (rpcReachable ?? attemptReached) : attemptReached;
  const nodeReachableRef = useRef(nodeReachable);
  nodeReachableRef.current = nodeReachable;
  useEffect(() => {
    // Every proof of work of the page asks first (rpc/nodeReachability).
    setNodeProbe(rpc ? () => rpc.probe() : async () => nodeReachableRef.current !== false);
    return () => setNodeProbe(null);
  }, [rpc]);

  useEffect(() => {
    let mounted = true;
    // undefined until the first attempt: the watch compares only then, so
    // that an embedded client waiting for the shell never connects locally.
    let seedInUse: string | null | undefined = record?.connected ? record.seed : undefined;
    let credentialsInUse: string | null = record?.connected ? record.credentials : null;
    let retryTimer: ReturnType<typeof setInterval> | null = null;
    let watching = false;

    const configuredByShell = (): boolean => isEmbedded() && store.get() !== null;

    const buildConfig = async (): Promise<RpcConfig> => {
      const parent = isEmbedded() ? store.get() : null;
      if (parent) {
        // The shell page sends its configuration only for a while after it
        // loads: a node that restarts later is told about by asking again.
        const refreshAuth = async () => (store.request ? ((await store.request())?.rpcAuth ?? null) : null);
        return { endpoint: parent.rpcEndpoint, authHeader: parent.rpcAuth, refreshAuth };
      }
      const network = opts.network ?? 'testnet';
      const native = isInNativeWindow();
      const base = native ? await getLocalConfigWithAuth(network, rpcOptions) : getLocalConfig(network, rpcOptions);
      if (native) {
        base.refreshAuth = async () => {
          const auth = await getNativeRpcAuth();
          return auth ? `Basic ${base64FromUtf8(`${auth.username}:${auth.password}`)}` : null;
        };
      }
      const local = opts.localEndpoint ?? servedNodeEndpoint();
      if (local) base.endpoint = local;
      // A browser identity left from standalone use must not sign for the
      // node identity: it is attached only outside the shell's configuration.
      const keys = await browserIdentityKeys(opts.identityStore);
      if (keys) Object.assign(base, keys);
      return base;
    };

    const doConnect = async (): Promise<boolean> => {
      const parent = isEmbedded() ? store.get() : null;
      const credentials = parent ? `${parent.rpcEndpoint}\n${parent.rpcAuth}` : null;
      credentialsInUse = credentials;
      const config = await buildConfig();
      seedInUse = config.seed ?? null;
      if (!mounted) return false;
      const client = initRpc(config, rpcOptions);
      const ok = await client.connect();
      if (mounted) setAttemptReached(client.isReachable());
      if (!ok || !mounted) return false;
      rpcRef.current = client;
      setRpc(client);
      setConnected(true);
      if (record) {
        Object.assign(record, {
          rpc: client,
          connected: true,
          nodeInfo: client.getNodeInfo(),
          seed: config.seed ?? null,
          credentials,
        });
      }
      return true;
    };

    const stopRetry = (): void => {
      if (retryTimer !== null) clearInterval(retryTimer);
      retryTimer = null;
    };
    const startRetry = (): void => {
      if (retryTimer !== null || !mounted) return;
      retryTimer = setInterval(() => {
        void doConnect().then((ok) => ok && stopRetry());
      }, RPC_RETRY_INTERVAL_MS);
    };
    const connectNow = (): void => {
      stopRetry();
      void doConnect().then((ok) => !ok && startRetry());
    };

    const watchTimer = setInterval(() => {
      if (watching || seedInUse === undefined) return;
      const configured = configuredByShell();
      if (configured && !opts.watchIdentityWhenConfigured) return;
      watching = true;
      void (configured ? Promise.resolve(null) : browserIdentityKeys(opts.identityStore))
        .then((keys) => {
          const seed = keys?.seed ?? null;
          if (mounted && seedInUse !== undefined && seed !== seedInUse) connectNow();
        })
        .finally(() => (watching = false));
    }, IDENTITY_WATCH_INTERVAL_MS);

    let unsubscribe: (() => void) | null = null;
    if (isEmbedded()) {
      // Configurations arrive repeatedly; only the first, or one naming a
      // different endpoint or credential (a restarted node has a new
      // cookie), starts a connection.
      unsubscribe = store.subscribe(() => {
        const parent = store.get();
        if (!parent) return;
        if (credentialsInUse === `${parent.rpcEndpoint}\n${parent.rpcAuth}`) return;
        connectNow();
      });
    }
    if (!isEmbedded() || store.get() !== null) {
      if (!record?.connected) connectNow();
    }

    return () => {
      mounted = false;
      stopRetry();
      clearInterval(watchTimer);
      unsubscribe?.();
    };
    // One connection life per mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const setRemoteSigner = useCallback(
    (publicKey: string, sign: RemoteSignFunction) => {
      const current = rpcRef.current;
      if (!current) {
        console.warn('[RPC] Cannot set remote signer - RPC not connected');
        return;
      }
      current.setRemoteSigner(publicKey, sign);
      setAuthReady(true);
      if (record) record.authReady = true;
    },
    [record],
  );

  const value = useMemo<RpcContextValue>(
    () =>
      opts.remoteSigner
        ? { rpc, connected, authReady, setRemoteSigner, credentialRefused, nodeReachable }
        : { rpc, connected, credentialRefused, nodeReachable },
    [opts.remoteSigner, rpc, connected, authReady, setRemoteSigner, credentialRefused, nodeReachable],
  );
  return <RpcContext.Provider value={value}>{children}</RpcContext.Provider>;
}
