// The node's JSON-RPC error codes that the clients act on, read back from
// the transport's error texts ("RPC Error <code>: ..." and, for refusals
// with an HTTP status, the node's JSON body after "HTTP <status>: ... - ").

export const RPC_CODES = {
  /** The method is absent: optional features are hidden. */
  METHOD_NOT_FOUND: -32601,
  /** Invalid parameters, also a failed proof-of-work check. */
  INVALID_PARAMS: -32602,
  CONTENT_NOT_FOUND: -32004,
  /** A content id that does not begin with "sha256:". */
  INVALID_CONTENT_ID: -32006,
  /** Authentication required (with HTTP 401). */
  AUTH_REQUIRED: -32001,
  /** Taken as an authentication failure. */
  AUTH_FAILED: -32002,
  /** Locked out by the node's rate limiter. */
  RATE_LIMITED: -32017,
} as const;

function messageOf(error: unknown): string | null {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : null;
}

/** The text of any thrown value, for tables that read texts. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

/** What a failed action shows: the error's own message, else the action's fallback text. */
export function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/**
 * A node's refusal in the node's own words, without the transport's
 * "RPC Error <code>: " and the "Invalid params: " class in front; any other
 * failure as `errorMessage` gives it.
 */
export function refusalText(error: unknown, fallback: string): string {
  const detail = rpcErrorDetail(error);
  if (!detail) return errorMessage(error, fallback);
  const words = detail.message.replace(/^Invalid params:\s*/i, '').trim();
  return words ? words.charAt(0).toUpperCase() + words.slice(1) : fallback;
}

export interface RpcErrorDetail {
  code: number;
  /** The node's message. */
  message: string;
}

/**
 * The node's error carried by a transport error, also inside a longer text
 * (a hook's "Failed to load: ..."): the node's JSON-RPC body (as the HTTP
 * errors carry it after "HTTP <status>: <reason> - "), else the transport's
 * "RPC Error <code>: <message>". Null when there is none.
 */
export function rpcErrorDetail(error: unknown): RpcErrorDetail | null {
  const text = messageOf(error);
  if (text === null) return null;
  const start = text.indexOf('{"jsonrpc"');
  if (start >= 0) {
    const body = nodeBody(text.slice(start));
    if (body) return body;
  }
  const rpc = /RPC Error (-?\d+): ?([^\n]*)/.exec(text);
  if (rpc) return { code: Number(rpc[1]), message: rpc[2]!.trim() };
  return null;
}

// The whole rest of the text as JSON, else its compact start (a body that
// more text follows).
function nodeBody(text: string): RpcErrorDetail | null {
  try {
    const body = JSON.parse(text) as { error?: { code?: unknown; message?: unknown } } | null;
    const code = body?.error?.code;
    const message = body?.error?.message;
    if (typeof code === 'number') return { code, message: typeof message === 'string' ? message : '' };
  } catch {
    const compact = /^\{"jsonrpc":"2\.0",(?:"id":[^,]*,)?"error":\{"code":(-?\d+),"message":"([^"]*)"/.exec(text);
    if (compact) return { code: Number(compact[1]), message: compact[2]! };
  }
  return null;
}

/** The node's error code carried by a transport error, or null. */
export function rpcErrorCode(error: unknown): number | null {
  return rpcErrorDetail(error)?.code ?? null;
}

/** A refusal of the request's credentials: HTTP 401, -32001 or -32002. */
export function isAuthenticationError(error: unknown): boolean {
  const code = rpcErrorCode(error);
  if (code === RPC_CODES.AUTH_REQUIRED || code === RPC_CODES.AUTH_FAILED) return true;
  return messageOf(error)?.startsWith('HTTP 401:') ?? false;
}

/**
 * A fetch that could not reach the node. Each engine words it its own way:
 * WebKit "Load failed", Chromium "Failed to fetch", Node "fetch failed".
 */
export function isNetworkError(error: unknown): boolean {
  if (!(error instanceof TypeError)) return false;
  return ['Load failed', 'Failed to fetch', 'fetch failed'].includes(error.message);
}

/**
 * The same failures once a hook has kept only their text: the engines'
 * wordings, also inside a longer text, and Firefox's "NetworkError ...".
 */
export function isNetworkErrorText(text: string): boolean {
  return ['Load failed', 'Failed to fetch', 'fetch failed', 'NetworkError'].some((wording) => text.includes(wording));
}

/**
 * A call that ran out of time: the transport aborts its fetch when its time
 * limit passes (an AbortError, or a TimeoutError from AbortSignal.timeout),
 * and time-outs that were turned into text say so.
 */
export function isTimeoutError(error: unknown): boolean {
  const name = typeof error === 'object' && error !== null ? (error as { name?: unknown }).name : undefined;
  if (name === 'AbortError' || name === 'TimeoutError') return true;
  const text = messageOf(error);
  return text !== null && /timeout|ETIMEDOUT|operation was aborted|signal is aborted/.test(text);
}
