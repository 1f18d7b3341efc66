// The node's JSON-RPC error codes that the clients act on, read back from
// the transport's error texts ("RPC Error <code>: ..." and, for refusals
// with an HTTP status, the node's JSON body after "HTTP <status>: ... - ").

export const RPC_ERROR_CODES = {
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

/** The node's error code carried by a transport error, or null. */
export function rpcErrorCode(error: unknown): number | null {
  const text = messageOf(error);
  if (text === null) return null;
  const rpc = /^RPC Error (-?\d+):/.exec(text);
  if (rpc) return Number(rpc[1]);
  const http = /^HTTP \d+: [^]*? - ([^]*)$/.exec(text);
  if (http) {
    try {
      const body = JSON.parse(http[1]!) as { error?: { code?: unknown } } | null;
      const code = body?.error?.code;
      if (typeof code === 'number') return code;
    } catch {
      // Not the node's JSON body.
    }
  }
  return null;
}

/** A refusal of the request's credentials: HTTP 401, -32001 or -32002. */
export function isAuthenticationError(error: unknown): boolean {
  const code = rpcErrorCode(error);
  if (code === RPC_ERROR_CODES.AUTH_REQUIRED || code === RPC_ERROR_CODES.AUTH_FAILED) return true;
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
