// The node's JSON-RPC transport: one HTTP POST per call, one authentication
// form per request, a time limit, and node failures thrown as RpcError
// (texts "HTTP <status>: ..." and "RPC Error <code>: ...", the code and
// status in its fields).
//
// The clients differ in small ways (remote signing, error text detail,
// logging, the local time limit); those are the options below, which each
// client's profile sets.
import type { NodeMethodName, NodeParamsArg, NodeResult } from './nodeMethods';
import type { NetworkName, NodeInfo } from '../types/node';
import { base64FromUtf8, bytesToHex, readHexBytes, utf8Bytes } from '../shared/encoding';
import { callJsonRpc, rpcErrorTexts } from './jsonRpc';
import { getNativeRpcAuth } from './native';
import { RpcError } from './rpcError';
import { RPC_CODES } from './rpcErrors';
import { getWasm } from '../wasm/instance';
import type { WasmKeypair } from '../wasm';

export const RPC_PORTS: Readonly<Record<NetworkName, number>> = {
  mainnet: 9736,
  testnet: 19736,
  regtest: 29736,
};

export const DEFAULT_RPC_TIMEOUT_MS = 30_000;

export interface RpcConfig {
  endpoint: string;
  /** Sent as HTTP Basic credentials. */
  auth?: { username: string; password: string };
  /** A complete Authorization header value (the shell page's rpcAuth). */
  authHeader?: string;
  /** 64 hex digits: the browser identity's Ed25519 seed. */
  seed?: string;
  /** 64 hex digits: that identity's public key. */
  publicKey?: string;
  /** Milliseconds; DEFAULT_RPC_TIMEOUT_MS when absent. */
  timeout?: number;
  /**
   * Asked once when the node refuses the credential (a restarted node has a
   * new cookie): a fresh Authorization value, or null when there is none.
   */
  refreshAuth?: () => Promise<string | null>;
}

export interface RpcRequest {
  jsonrpc: '2.0';
  method: string;
  params: Record<string, unknown>;
  id: number;
}

export interface RpcErrorObject {
  code: number;
  message: string;
  data?: unknown;
}

export interface RpcResponse<T = unknown> {
  jsonrpc: string;
  id: number | string | null;
  result?: T;
  error?: RpcErrorObject;
}

/** Takes the hex of a message, resolves to the signature hex or null. */
export type RemoteSignFunction = (messageHex: string) => Promise<string | null>;

/** Which authentication a request went out with. */
export type RpcAuthCase = 'local-key' | 'remote-signer' | 'header' | 'basic' | 'none';

/** The part of a client logger that diagnostics use. */
export interface RpcDiagnosticsLogger {
  debug(...args: unknown[]): void;
}

export interface RpcClientOptions {
  /** Sign with a registered remote signer (case b). Only the forum does. */
  remoteSigning?: boolean;
  /** Append " - " and the body to HTTP error texts (default true). */
  httpErrorBody?: boolean;
  /** Write aborted (timed-out) calls to the console with their method. */
  logAborts?: boolean;
  /** Time limit of getLocalConfig (default DEFAULT_RPC_TIMEOUT_MS). */
  localTimeout?: number;
  /** Per-call diagnostics: method, endpoint, limit, status, auth case. */
  diagnostics?: RpcDiagnosticsLogger;
}

export function getLocalConfig(
  network: NetworkName = 'testnet',
  options: RpcClientOptions = {},
): RpcConfig {
  return {
    endpoint: `http://127.0.0.1:${RPC_PORTS[network]}`,
    timeout: options.localTimeout ?? DEFAULT_RPC_TIMEOUT_MS,
  };
}

/** The page's meta element that names the node of a client served alone. */
export const SERVED_NODE_META = 'korvalent-node';

/**
 * The node endpoint that the server of a standalone page names in
 * `<meta name="korvalent-node" content="http://127.0.0.1:29736">` (the dev
 * server does when told, so a client can reach a stand-in on any port), or
 * null. Only http and https URLs count. The shell's pages never carry it.
 */
export function servedNodeEndpoint(doc: Document | undefined = globalThis.document): string | null {
  const content = doc?.querySelector<HTMLMetaElement>(`meta[name="${SERVED_NODE_META}"]`)?.content.trim();
  if (!content) return null;
  try {
    const url = new URL(content);
    return url.protocol === 'http:' || url.protocol === 'https:' ? content : null;
  } catch {
    return null;
  }
}

/** The local configuration plus the host's credentials when it gives them. */
export async function getLocalConfigWithAuth(
  network: NetworkName = 'testnet',
  options: RpcClientOptions = {},
): Promise<RpcConfig> {
  const config = getLocalConfig(network, options);
  const auth = await getNativeRpcAuth();
  if (auth) config.auth = auth;
  return config;
}

export function initRpc(config: RpcConfig, options: RpcClientOptions = {}): KorvalentRpc {
  return new KorvalentRpc(config, options);
}

/** True for an error that says the node lacks the method (-32601). */
export function isMethodNotFoundError(error: unknown): boolean {
  if (error instanceof RpcError && error.code !== null) return error.code === RPC_CODES.METHOD_NOT_FOUND;
  // An error that kept only the text (a test's stand-in for the node).
  if (!(error instanceof Error)) return false;
  const message = error.message.toLowerCase();
  return message.includes('-32601') || message.includes('method not found');
}

/** The text the node verifies a request signature over. */
export async function requestSigningText(
  method: string,
  paramsJson: string,
  timestamp: string,
): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', utf8Bytes(paramsJson));
  return `korvalent-rpc:${method}:${bytesToHex(new Uint8Array(digest))}:${timestamp}`;
}

const RPC_TEXTS = rpcErrorTexts();
const RPC_TEXTS_WITHOUT_BODY = rpcErrorTexts(false);

function isAbortError(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';
}

/** What one request went out with and what came back. */
interface Attempt {
  /** Set when the request carried the header or basic credential. */
  authorization?: string;
  status?: number;
  /** Send the header or basic credential, never a signature (the credential's own check). */
  credentialOnly?: boolean;
}

export class KorvalentRpc {
  private readonly endpoint: string;
  private readonly auth?: { username: string; password: string };
  private authHeader?: string;
  private readonly refreshAuth?: () => Promise<string | null>;
  private credentialRefused = false;
  private readonly credentialListeners = new Set<() => void>();
  private reachable: boolean | null = null;
  private settled = 0;
  private readonly reachableListeners = new Set<() => void>();
  private readonly timeout: number;
  private readonly options: RpcClientOptions;
  private readonly keypair: WasmKeypair | null = null;
  private readonly publicKeyHex: string | null = null;
  private remoteSigner: { publicKey: string; sign: RemoteSignFunction } | null = null;
  private nextId = 1;
  private nodeInfo: NodeInfo | null = null;

  constructor(config: RpcConfig, options: RpcClientOptions = {}) {
    this.endpoint = config.endpoint;
    if (config.auth) this.auth = { ...config.auth };
    if (config.authHeader !== undefined) this.authHeader = config.authHeader;
    if (config.refreshAuth) this.refreshAuth = config.refreshAuth;
    this.timeout = config.timeout ?? DEFAULT_RPC_TIMEOUT_MS;
    this.options = options;
    if (config.seed !== undefined && config.publicKey !== undefined) {
      try {
        const seed = readHexBytes(config.seed, 32);
        if (!seed) throw new Error('the seed is not 64 hex digits');
        this.keypair = getWasm().WasmKeypair.fromSeed(seed);
        this.publicKeyHex = config.publicKey;
      } catch (error) {
        console.error('Failed to initialize keypair from seed:', error);
      }
    }
  }

  getEndpoint(): string {
    return this.endpoint;
  }

  /** The browser identity's public key the client signs with, or null. */
  getIdentityKey(): string | null {
    return this.publicKeyHex;
  }

  getNodeInfo(): NodeInfo | null {
    return this.nodeInfo;
  }

  setRemoteSigner(publicKey: string, sign: RemoteSignFunction): void {
    this.remoteSigner = { publicKey, sign };
  }

  isMethodNotFoundError(error: unknown): boolean {
    return isMethodNotFoundError(error);
  }

  /** True while the node refuses the credential this client holds, a fresh one included. */
  isCredentialRefused(): boolean {
    return this.credentialRefused;
  }

  /** Calls the listener whenever isCredentialRefused changes; returns the unsubscribe. */
  onCredentialChange(listener: () => void): () => void {
    this.credentialListeners.add(listener);
    return () => this.credentialListeners.delete(listener);
  }

  private setCredentialRefused(refused: boolean): void {
    if (this.credentialRefused === refused) return;
    this.credentialRefused = refused;
    for (const listener of [...this.credentialListeners]) listener();
  }

  /**
   * Whether the last request got an answer from the node (any answer, a
   * refusal included); null before the first. A request that no node
   * answered (refused connection, time limit) makes it false.
   */
  isReachable(): boolean | null {
    return this.reachable;
  }

  /** Calls the listener whenever isReachable changes; returns the unsubscribe. */
  onReachableChange(listener: () => void): () => void {
    this.reachableListeners.add(listener);
    return () => this.reachableListeners.delete(listener);
  }

  private setReachable(reachable: boolean): void {
    if (this.reachable === reachable) return;
    this.reachable = reachable;
    for (const listener of [...this.reachableListeners]) listener();
  }

  /** How many requests have ended (answered or not): a watcher tells a quiet spell by it. */
  settledRequests(): number {
    return this.settled;
  }

  /** Asks the node for get_info (unsigned, never retried); true when it answered at all. */
  async probe(): Promise<boolean> {
    await this.sendOnce('get_info', {}, { credentialOnly: true }).catch(() => {});
    return this.reachable === true;
  }

  /** Calls get_info; never fails. */
  async connect(): Promise<boolean> {
    try {
      this.nodeInfo = await this.call('get_info');
      return true;
    } catch (error) {
      this.nodeInfo = null;
      console.error('Failed to connect to node:', error);
      return false;
    }
  }

  /** One node method, its parameters and result checked against NodeMethods. */
  call<M extends NodeMethodName>(method: M, ...[params]: NodeParamsArg<M>): Promise<NodeResult<M>> {
    return this.send(method, (params ?? {}) as Record<string, unknown>) as Promise<NodeResult<M>>;
  }

  /**
   * A call, and once more with a fresh credential when the node refused the
   * one it went with. A refusal is the credential's only when the node also
   * refuses get_info with it, since it answers get_info to anyone and
   * checks every credential it is sent; other refusals (a signature by
   * another key, private data of another user) are the call's own.
   */
  private async send(method: string, params: Record<string, unknown>, retried = false): Promise<unknown> {
    const attempt: Attempt = {};
    try {
      const result = await this.sendOnce(method, params, attempt);
      if (attempt.authorization !== undefined) this.setCredentialRefused(false);
      return result;
    } catch (error) {
      if (attempt.status !== 401 || attempt.authorization === undefined) throw error;
      // A call that went out before another took a fresh credential goes
      // again with that one: its refusal was the old credential's.
      const taken = () => !retried && this.currentAuthorization() !== attempt.authorization;
      if (taken()) return this.send(method, params, true);
      if (method !== 'get_info') {
        const probe: Attempt = { credentialOnly: true };
        await this.sendOnce('get_info', {}, probe).catch(() => {});
        if (taken()) return this.send(method, params, true);
        if (probe.status !== 401) throw error;
      }
      if (!retried) {
        // Another call may have taken a fresh credential meanwhile.
        let fresh: string | null | undefined = this.currentAuthorization();
        if (fresh === attempt.authorization) fresh = this.refreshAuth ? await this.refreshAuth().catch(() => null) : null;
        if (fresh && fresh !== attempt.authorization) {
          this.authHeader = fresh;
          return this.send(method, params, true);
        }
      }
      this.setCredentialRefused(true);
      throw error;
    }
  }

  /** The Authorization value that the header and basic cases send. */
  private currentAuthorization(): string | undefined {
    if (this.authHeader) return this.authHeader;
    if (this.auth) return `Basic ${base64FromUtf8(`${this.auth.username}:${this.auth.password}`)}`;
    return undefined;
  }

  private async sendOnce(method: string, params: Record<string, unknown>, attempt: Attempt): Promise<unknown> {
    const id = this.nextId++;
    // The body's params member and the signed digest must be the same text.
    const paramsJson = JSON.stringify(params);
    const headers: Record<string, string> = {};
    const authCase = await this.authenticate(method, paramsJson, headers, attempt.credentialOnly === true);
    if (authCase === 'header' || authCase === 'basic') attempt.authorization = headers['Authorization'];

    let status: number | undefined;
    try {
      return await callJsonRpc(this.endpoint, method, params, {
        headers,
        id,
        timeoutMs: this.timeout,
        texts: this.options.httpErrorBody === false ? RPC_TEXTS_WITHOUT_BODY : RPC_TEXTS,
        onAnswer: (answered) => {
          status = answered;
          attempt.status = answered;
          this.setReachable(true);
        },
      });
    } catch (error) {
      if (status === undefined) this.setReachable(false);
      if (this.options.logAborts && isAbortError(error)) {
        console.error(`[RPC] ${method} aborted after ${this.timeout} ms`);
      }
      throw error;
    } finally {
      this.settled += 1;
      this.options.diagnostics?.debug('[RPC]', {
        method,
        endpoint: this.endpoint,
        timeoutMs: this.timeout,
        status: status ?? 'no response',
        auth: authCase,
        identity: this.identityForLog(authCase),
      });
    }
  }

  private identityForLog(authCase: RpcAuthCase): string | undefined {
    const key =
      authCase === 'local-key' ? this.publicKeyHex : authCase === 'remote-signer' ? this.remoteSigner?.publicKey : null;
    return key ? key.slice(0, 16) : undefined;
  }

  private async authenticate(
    method: string,
    paramsJson: string,
    headers: Record<string, string>,
    credentialOnly = false,
  ): Promise<RpcAuthCase> {
    if (!credentialOnly && this.keypair && this.publicKeyHex) {
      const timestamp = String(Math.floor(Date.now() / 1000));
      const text = await requestSigningText(method, paramsJson, timestamp);
      headers['X-VX-Identity'] = this.publicKeyHex;
      headers['X-VX-Timestamp'] = timestamp;
      headers['X-VX-Signature'] = bytesToHex(this.keypair.sign(utf8Bytes(text)));
      return 'local-key';
    }
    // sign_message is the signer's own call: signing it would recurse.
    const signer = this.remoteSigner;
    if (!credentialOnly && this.options.remoteSigning && signer && method !== 'sign_message') {
      const timestamp = String(Math.floor(Date.now() / 1000));
      const text = await requestSigningText(method, paramsJson, timestamp);
      let signature: string | null = null;
      try {
        signature = await signer.sign(bytesToHex(utf8Bytes(text)));
      } catch (error) {
        console.error(`[RPC] remote signing failed for ${method}:`, error);
      }
      // An unsigned request goes out bare: falling back to the header would
      // act as the node where the caller asked for the identity's signature.
      if (!signature) return 'none';
      headers['X-VX-Identity'] = signer.publicKey;
      headers['X-VX-Timestamp'] = timestamp;
      headers['X-VX-Signature'] = signature;
      return 'remote-signer';
    }
    const authorization = this.currentAuthorization();
    if (authorization === undefined) return 'none';
    headers['Authorization'] = authorization;
    return this.authHeader ? 'header' : 'basic';
  }
}
