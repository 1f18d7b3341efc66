// One JSON-RPC call to the node over HTTP: the request, the optional time
// limit and the failures as RpcError. No React, no providers, no key
// material: the runtime's transport sends through it with its
// authentication, and the desktop UI and the shell page call it as it is.
import { NODE_NOT_REACHED_TEXT } from './nodeReachability';
import { RpcError } from './rpcError';

export type FetchLike = (input: string, init: RequestInit) => Promise<Response>;

/** An HTTP error status as the node answered it. */
export interface HttpFailure {
  status: number;
  statusText: string;
  /** The response body as text, '' when none. */
  body: string;
  /** The node's JSON-RPC error in the body; null when there is none. */
  code: number | null;
  reason: string;
}

/** The JSON-RPC error member, as the node sent it. */
export interface NodeFailure {
  code: unknown;
  message: unknown;
}

/** How a caller words the failures: each result is the message of the RpcError. */
export interface RpcErrorTexts {
  http(failure: HttpFailure): string;
  node(failure: NodeFailure): string;
  /** The time limit passed; without it the fetch's own abort error comes through. */
  timeout?(limitMs: number): string;
  /**
   * No node answered; without it the fetch's own error comes through, in
   * the engine's words ("Load failed", "Failed to fetch").
   */
  unreachable?(): string;
}

/**
 * The runtime's texts: "HTTP <status>: <reason>", followed by " - " and
 * the body when `withBody`, "RPC Error <code>: <message>", and for a node
 * that cannot be reached the words every app's notice uses, since pages
 * show a failed read's message as it stands.
 */
export function rpcErrorTexts(withBody = true): RpcErrorTexts {
  return {
    http: ({ status, statusText, body }) => `HTTP ${status}: ${statusText}${withBody && body ? ` - ${body}` : ''}`,
    node: ({ code, message }) => `RPC Error ${String(code)}: ${String(message)}`,
    unreachable: () => NODE_NOT_REACHED_TEXT,
  };
}

export interface JsonRpcCallOptions {
  /** The fetch to send with (the page's by default). */
  fetch?: FetchLike;
  /** Added to Content-Type: the caller's authentication. */
  headers?: Readonly<Record<string, string>>;
  /** The request id (1 by default). */
  id?: number;
  /** Milliseconds until the call is aborted; no limit when absent. */
  timeoutMs?: number;
  texts?: RpcErrorTexts;
  /** Told the HTTP status as soon as the node answered at all. */
  onAnswer?(status: number): void;
}

interface Reply {
  result?: unknown;
  error?: { code?: unknown; message?: unknown; data?: unknown } | null;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

// The JSON-RPC error that a node sends as the body of an HTTP refusal.
function bodyError(body: string): Pick<HttpFailure, 'code' | 'reason'> & { data?: unknown } {
  try {
    const reply = JSON.parse(body) as unknown;
    const error = isObject(reply) ? reply['error'] : undefined;
    if (isObject(error) && typeof error['code'] === 'number') {
      return { code: error['code'], reason: typeof error['message'] === 'string' ? error['message'] : '', data: error['data'] };
    }
  } catch {
    // Not JSON: the status is all there is.
  }
  return { code: null, reason: '' };
}

/**
 * Sends one call and resolves to its result (undefined when the reply has
 * none). An HTTP error status and a JSON-RPC error reject with an
 * RpcError; a body that is no JSON rejects with the parse error, a node
 * that cannot be reached with an RpcError of its own (the fetch's error
 * as its cause) where the texts word it, else with the fetch's own error.
 */
export async function callJsonRpc(
  endpoint: string,
  method: string,
  params: Record<string, unknown>,
  options: JsonRpcCallOptions = {},
): Promise<unknown> {
  const texts = options.texts ?? rpcErrorTexts();
  const limit = options.timeoutMs;
  const abort = limit === undefined ? null : new AbortController();
  const timer = abort ? setTimeout(() => abort.abort(), limit) : undefined;
  try {
    const init: RequestInit = {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...options.headers },
      body: JSON.stringify({ jsonrpc: '2.0', id: options.id ?? 1, method, params }),
    };
    if (abort) init.signal = abort.signal;
    const response = await (options.fetch ?? fetch)(endpoint, init).catch((error: unknown) => {
      // The time limit's abort is worded below as a time-out.
      if (abort?.signal.aborted || !texts.unreachable) throw error;
      throw new RpcError(texts.unreachable(), { kind: 'unreachable' }, { cause: error });
    });
    options.onAnswer?.(response.status);
    if (!response.ok) {
      const body = await response.text().catch(() => '');
      const { data, ...node } = bodyError(body);
      const failure: HttpFailure = { status: response.status, statusText: response.statusText, body, ...node };
      throw new RpcError(texts.http(failure), { kind: 'http', status: response.status, ...node, data });
    }
    const reply = (await response.json()) as Reply | null;
    if (reply !== null && typeof reply === 'object' && reply.error) {
      const { code, message, data } = reply.error;
      throw new RpcError(texts.node({ code, message }), {
        kind: 'node',
        code: typeof code === 'number' ? code : null,
        reason: typeof message === 'string' ? message : '',
        data,
      });
    }
    return reply !== null && typeof reply === 'object' ? reply.result : undefined;
  } catch (error) {
    if (abort?.signal.aborted && texts.timeout && limit !== undefined && !(error instanceof RpcError)) {
      throw new RpcError(texts.timeout(limit), { kind: 'timeout' }, { cause: error });
    }
    throw error;
  } finally {
    clearTimeout(timer);
  }
}
